// The board's properties through a client that caches them, GLib's GDBusProxy: it reads them once
// and then only from PropertiesChanged, as desktop tools and most bindings do.
#include <gio/gio.h> // before Qt's keywords

#include "boardfixture.h"
#include "privatebus.h"
#include "testrun.h"

#include <QTest>

using kztest::BoardThread;
using kztest::FakeControl;

namespace {

void routed(FakeControl &c)
{
    c.shown.route = QStringLiteral("1");
    c.shown.section = 1;
    c.shown.stop = 1;
    c.shown.stops = 3;
    c.names = {QStringLiteral("東町"), QStringLiteral("中央,駅前"), QStringLiteral("西町")};
}

// A GDBusProxy on the board, counting how often each property was told changed.
struct CachingClient {
    GDBusProxy *proxy = nullptr;
    QMap<QString, int> told;

    CachingClient()
    {
        GError *error = nullptr;
        proxy = g_dbus_proxy_new_for_bus_sync(G_BUS_TYPE_SESSION, G_DBUS_PROXY_FLAGS_DO_NOT_AUTO_START, nullptr,
                                              "jp.kazami.Board1", "/jp/kazami/Board", "jp.kazami.Board1", nullptr, &error);
        if (error) {
            qWarning("%s", error->message);
            g_error_free(error);
        }
        if (proxy) g_signal_connect(proxy, "g-properties-changed", G_CALLBACK(&CachingClient::onChanged), this);
    }
    ~CachingClient()
    {
        if (proxy) g_object_unref(proxy);
    }
    static void onChanged(GDBusProxy *, GVariant *changed, const gchar *const *, gpointer self)
    {
        GVariantIter it;
        const gchar *name = nullptr;
        GVariant *value = nullptr;
        g_variant_iter_init(&it, changed);
        while (g_variant_iter_next(&it, "{&sv}", &name, &value)) {
            ++static_cast<CachingClient *>(self)->told[QString::fromUtf8(name)];
            g_variant_unref(value);
        }
    }
    // The cached value, never asked of the board.
    int cachedInt(const char *name) const
    {
        GVariant *v = g_dbus_proxy_get_cached_property(proxy, name);
        if (!v) return -1;
        const int i = g_variant_get_int32(v);
        g_variant_unref(v);
        return i;
    }
    QString cachedString(const char *name) const
    {
        GVariant *v = g_dbus_proxy_get_cached_property(proxy, name);
        if (!v) return QStringLiteral("(none)");
        const QString s = QString::fromUtf8(g_variant_get_string(v, nullptr));
        g_variant_unref(v);
        return s;
    }
    bool call(const char *method, GVariant *args = nullptr)
    {
        GError *error = nullptr;
        GVariant *r = g_dbus_proxy_call_sync(proxy, method, args, G_DBUS_CALL_FLAGS_NONE, 10000, nullptr, &error);
        if (error) {
            qWarning("%s: %s", method, error->message);
            g_error_free(error);
        }
        if (r) g_variant_unref(r);
        return r != nullptr;
    }
};

// Until done, GLib's signals handled (the test's thread runs the default main context).
bool waitUntil(const std::function<bool()> &done)
{
    return QTest::qWaitFor([&] {
        while (g_main_context_iteration(nullptr, FALSE)) {
        }
        return done();
    }, 10000);
}

} // namespace

class CachingClientTest : public QObject {
    Q_OBJECT
private slots:
    void aCachingClientSeesEachStep()
    {
        BoardThread board(routed);
        QVERIFY(board.begin());
        CachingClient client;
        QVERIFY(client.proxy);
        QCOMPARE(client.cachedInt("Stop"), 1);
        QCOMPARE(client.cachedString("StopName"), QStringLiteral("東町"));
        QVERIFY(client.call("Forward"));
        QVERIFY2(waitUntil([&] { return client.cachedInt("Stop") == 2; }), qPrintable(QString::number(client.cachedInt("Stop"))));
        QCOMPARE(client.cachedString("StopName"), QStringLiteral("中央,駅前"));
        // Once per change: after a later call's change has come, the step was told once.
        QVERIFY(client.call("Backlight", g_variant_new("(i)", 2)));
        QVERIFY(waitUntil([&] { return client.cachedInt("BacklightState") == 2; }));
        QCOMPARE(client.told.value(QStringLiteral("Stop")), 1);
        QCOMPARE(client.told.value(QStringLiteral("StopName")), 1);
        QCOMPARE(client.told.value(QStringLiteral("Route")), 0);
        QVERIFY(client.call("Back"));
        QVERIFY(waitUntil([&] { return client.cachedInt("Stop") == 1; }));
        QCOMPARE(client.told.value(QStringLiteral("Stop")), 2);
    }
};

int main(int argc, char **argv)
{
    kztest::ensurePrivateBus(argc, argv);
    return kztest::runEach<QCoreApplication, CachingClientTest>(argc, argv);
}

#include "tst_cachingclient.moc"
