#pragma once
// The custom controls keep their settings as named properties; a property equal to its default is
// not written, and a missing one reads as its default. Each control lists its properties once, in
// a function that takes either of these two visitors.
#include <QHash>
#include <QList>
#include <QPair>
#include <QString>
#include <QVariant>

namespace kz {

using PropertyList = QList<QPair<QString, QVariant>>;

class PropertyWriter {
public:
    template <typename T> void operator()(const char *key, const T &member, const T &def)
    {
        if (!(member == def)) m_out.append({QString::fromLatin1(key), QVariant::fromValue(member)});
    }
    void put(const char *key, const QVariant &v, bool isDefault)
    {
        if (!isDefault) m_out.append({QString::fromLatin1(key), v});
    }
    const PropertyList &list() const { return m_out; }

private:
    PropertyList m_out;
};

class PropertyReader {
public:
    explicit PropertyReader(const PropertyList &props)
    {
        for (const auto &kv : props) m_map.insert(kv.first, kv.second);
    }
    template <typename T> void operator()(const char *key, T &member, const T &def)
    {
        const auto it = m_map.constFind(QString::fromLatin1(key));
        member = it == m_map.cend() ? def : it->template value<T>();
    }
    bool contains(const char *key) const { return m_map.contains(QString::fromLatin1(key)); }
    QVariant value(const char *key) const { return m_map.value(QString::fromLatin1(key)); }

private:
    QHash<QString, QVariant> m_map;
};

} // namespace kz
