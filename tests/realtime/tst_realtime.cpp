// The GTFS-Realtime reader: what the writer writes reads back field by field; fields of the
// reference that we do not use are skipped; broken, hostile and oversized messages are refused
// with a message, and nothing of them is kept.
#include "realtime/realtime.h"

#include <QTest>

using namespace kz::realtime;

namespace {

// Wire format by hand, for what the writer never writes.
QByteArray varint(quint64 v)
{
    // The low seven bits go first, and a set high bit says that more follow: 300 becomes AC 02.
    // The test stands at the loop's end, so 0 still gives one byte.
    QByteArray b;
    do {
        char c = char(v & 0x7F);
        v >>= 7;
        if (v) c = char(c | 0x80);
        b += c;
    } while (v);
    return b;
}
// Wire type 2: the key is the field number shifted by three bits plus 2, then the length, then the
// bytes. field(1, "2.0") gives 0A 03 32 2E 30. Calls nest to build a message inside a message.
QByteArray field(quint32 number, const QByteArray &bytes) { return varint(quint64(number) << 3 | 2) + varint(quint64(bytes.size())) + bytes; }
// Wire type 0, a key and a bare varint: number(3, 20) gives 18 14.
QByteArray number(quint32 n, quint64 v) { return varint(quint64(n) << 3) + varint(v); }
// The feed header is field 1, with the version in its field 1 and the time in its field 3.
// header(0) still writes the time field, holding 0.
QByteArray header(quint64 t = 1743462000) { return field(1, field(1, "2.0") + number(3, t)); }

Message sample()
{
    Message m;
    m.timestamp = 1743462000;
    VehicleReport v;
    v.entity = QStringLiteral("e1");
    v.tripId = QStringLiteral("便1");
    v.routeId = QStringLiteral("R10");
    v.startDate = QStringLiteral("20250401");
    v.vehicleId = QStringLiteral("V1");
    v.stopSequence = 30;
    v.stopId = QStringLiteral("P3");
    v.status = StopStatus::StoppedAt;
    v.timestamp = 1743461990;
    m.vehicles.push_back(v);
    TripReport t;
    t.entity = QStringLiteral("e2");
    t.tripId = QStringLiteral("便1");
    t.vehicleId = QStringLiteral("V1");
    t.delay = 90;
    StopTimeReport s1;
    s1.sequence = 30;
    s1.arrivalDelay = 120;
    // Protobuf sign-extends a negative int32 to a ten-byte varint, so this value tests the sign in
    // both directions.
    s1.departureDelay = -15;
    StopTimeReport s2;
    s2.stopId = QStringLiteral("P4");
    s2.skipped = true;
    t.stops = {s1, s2};
    m.trips.push_back(t);
    return m;
}

} // namespace

class RealtimeTest : public QObject {
    Q_OBJECT
private slots:
    void whatIsWrittenReadsBack()
    {
        Message m;
        QString error;
        QVERIFY2(readMessage(writeMessage(sample()), &m, &error), qPrintable(error));
        QCOMPARE(m.timestamp, 1743462000);
        QCOMPARE(m.vehicles.size(), std::size_t(1));
        const VehicleReport &v = m.vehicles[0];
        QCOMPARE(v.entity, QStringLiteral("e1"));
        QCOMPARE(v.tripId, QStringLiteral("便1"));
        QCOMPARE(v.routeId, QStringLiteral("R10"));
        QCOMPARE(v.startDate, QStringLiteral("20250401"));
        QCOMPARE(v.vehicleId, QStringLiteral("V1"));
        QCOMPARE(v.stopSequence, std::optional<quint32>(30));
        QCOMPARE(v.stopId, QStringLiteral("P3"));
        QCOMPARE(v.status, StopStatus::StoppedAt);
        QCOMPARE(v.timestamp, 1743461990);
        QCOMPARE(m.trips.size(), std::size_t(1));
        const TripReport &t = m.trips[0];
        QCOMPARE(t.delay, std::optional<qint32>(90));
        QCOMPARE(t.stops.size(), std::size_t(2));
        QCOMPARE(t.stops[0].arrivalDelay, std::optional<qint32>(120));
        QCOMPARE(t.stops[0].departureDelay, std::optional<qint32>(-15));
        QVERIFY(!t.stops[0].skipped);
        // The sample names this stop by its id alone: an unset sequence has to come back as no
        // value, not as 0.
        QVERIFY(!t.stops[1].sequence);
        QCOMPARE(t.stops[1].stopId, QStringLiteral("P4"));
        QVERIFY(t.stops[1].skipped);
    }

    // A vehicle without a status is in transit (the reference's default); fields we do not read
    // (a position, an alert, an extension) are skipped; a deleted entity is not there.
    void defaultsAndFieldsNotUsed()
    {
        // The length is given because the second byte is zero: without it the constructor would
        // stop there, after one byte.
        const QByteArray position = field(2, QByteArray("\x0d\x00\x00\x0c\x42\x15\x00\x00\x0b\x43", 10)); // latitude, longitude
        const QByteArray vehicle = field(1, field(1, "T1")) + position + number(3, 20) + field(1000, "extension");
        // Three entities go in and one report comes out: b holds only an alert, and c has field 2
        // set to 1, which marks it deleted, although its vehicle is the same as a's.
        const QByteArray bytes = header() + field(2, field(1, "a") + field(4, vehicle)) +
                                 field(2, field(1, "b") + field(5, "an alert")) +
                                 field(2, field(1, "c") + number(2, 1) + field(4, vehicle));
        Message m;
        QString error;
        QVERIFY2(readMessage(bytes, &m, &error), qPrintable(error));
        QCOMPARE(m.vehicles.size(), std::size_t(1));
        QCOMPARE(m.vehicles[0].entity, QStringLiteral("a"));
        QCOMPARE(m.vehicles[0].status, StopStatus::InTransitTo);
        QCOMPARE(m.vehicles[0].stopSequence, std::optional<quint32>(20));
        // The vehicle sent no time of its own; it reads as 0 and does not take over the header's.
        QCOMPARE(m.vehicles[0].timestamp, 0);
        QVERIFY(m.trips.empty());
    }

    void hostileMessagesAreRefused_data()
    {
        // Three columns become the Limits of the call, so a row can break one bound while the
        // others stay wide; "says" is a piece of the expected message.
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("entities");
        QTest::addColumn<int>("stopTimes");
        QTest::addColumn<qint64>("maxBytes");
        QTest::addColumn<QString>("says");
        const QByteArray entity = field(2, field(1, "e") + field(4, field(1, field(1, "T1"))));
        const QByteArray stu = field(2, number(1, 1));
        // Each update holds three stop times. Two updates make 6 against a bound of 5, though
        // neither passes it alone, so the count has to run over the whole message.
        const QByteArray update = field(2, field(1, "u") + field(3, field(1, field(1, "T1")) + stu + stu + stu));
        const QString unreadable = QStringLiteral("として読めません");
        QTest::newRow("empty") << QByteArray() << 10 << 10 << qint64(1000) << "header.timestamp）がありません";
        QTest::newRow("no feed time") << field(1, field(1, "2.0")) + entity << 10 << 10 << qint64(1000) << "header.timestamp）がありません";
        QTest::newRow("feed time 0") << header(0) + entity << 10 << 10 << qint64(1000) << "header.timestamp）がありません";
        // 2^40 seconds is 1099511627776, beyond 253402300799, the last second of the year 9999.
        QTest::newRow("feed time past 9999") << header(quint64(1) << 40) << 10 << 10 << qint64(1000) << "正しくありません";
        QTest::newRow("text") << QByteArray("<html>502 Bad Gateway</html>") << 10 << 10 << qint64(1000) << unreadable;
        QTest::newRow("cut inside a field") << (header() + entity).chopped(3) << 10 << 10 << qint64(1000) << unreadable;
        // Field 2 announces 1073741824 bytes and none follow.
        QTest::newRow("a length past the end") << header() + varint(2 << 3 | 2) + varint(1u << 30) << 10 << 10 << qint64(1000) << unreadable;
        // A 64-bit varint ends within ten bytes; here all eleven have the continuation bit set.
        QTest::newRow("a varint of eleven bytes") << header() + QByteArray(11, '\xff') << 10 << 10 << qint64(1000) << unreadable;
        // Wire types 3 and 4 open and close a group. The pair matches, and the message is refused
        // all the same.
        QTest::newRow("a group") << header() + varint(7 << 3 | 3) + varint(7 << 3 | 4) << 10 << 10 << qint64(1000) << unreadable;
        QTest::newRow("field 0") << header() + varint(0 << 3 | 0) + varint(1) << 10 << 10 << qint64(1000) << unreadable;
        QTest::newRow("too many entities") << header() + entity + entity + entity + entity << 3 << 10 << qint64(1000) << "entity）が 3 を超えています";
        QTest::newRow("too many stop time updates") << header() + update + update << 10 << 5 << qint64(1000) << "stop_time_update）が 5 を超えています";
        // The header and each entity take 13 bytes, 39 in all against a bound of 20.
        QTest::newRow("too many bytes") << header() + entity + entity << 10 << 10 << qint64(20) << "大きすぎます";
    }
    void hostileMessagesAreRefused()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, entities);
        QFETCH(int, stopTimes);
        QFETCH(qint64, maxBytes);
        QFETCH(QString, says);
        Limits limits;
        limits.entities = entities;
        limits.stopTimes = stopTimes;
        limits.bytes = maxBytes;
        Message m;
        m.timestamp = 42; // untouched by a refusal
        QString error;
        QVERIFY(!readMessage(bytes, &m, &error, limits));
        QVERIFY2(error.contains(says), qPrintable(error));
        QCOMPARE(m.timestamp, 42);
    }

    // The bounds let the largest of a real feed through: as many entities as the bound.
    void theBoundsHoldTheirOwnNumber()
    {
        Message m;
        m.timestamp = 1743462000;
        for (int i = 0; i < 50; ++i) {
            VehicleReport v;
            v.vehicleId = QString::number(i);
            m.vehicles.push_back(v);
        }
        Limits limits;
        limits.entities = 50;
        Message read;
        QString error;
        QVERIFY2(readMessage(writeMessage(m), &read, &error, limits), qPrintable(error));
        QCOMPARE(read.vehicles.size(), std::size_t(50));
        // One below the count must refuse. With the read above this pins the bound as inclusive:
        // 50 entities pass at 50 and fail at 49.
        limits.entities = 49;
        QVERIFY(!readMessage(writeMessage(m), &read, &error, limits));
    }
};

// No GUI application is made, so the test needs no display.
QTEST_GUILESS_MAIN(RealtimeTest)
#include "tst_realtime.moc"
