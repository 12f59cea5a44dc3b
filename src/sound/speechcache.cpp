/*
 * Keeps renderings in a list ordered by last use: a hit in find moves to the front, put adds there
 * and drops from the back beyond the capacity.
 */
#include "sound/speechcache.h"

#include <algorithm>

namespace kz::sound {

std::shared_ptr<const Rendering> SpeechCache::find(const QString &text, const QString &reading, const VoiceSettings &settings)
{
    // Clamped as in put, so out-of-range settings still match the entry stored for them.
    const VoiceSettings v = settings.clamped();
    const auto it = std::find_if(m_entries.begin(), m_entries.end(), [&](const Entry &e) {
        return e.text == text && e.reading == reading && e.settings == v;
    });
    if (it == m_entries.end()) return nullptr;
    // Relinks the node without copying it; eviction reaches it last.
    m_entries.splice(m_entries.begin(), m_entries, it);
    return m_entries.front().rendering;
}

void SpeechCache::put(const QString &text, const QString &reading, const VoiceSettings &settings,
                      std::shared_ptr<const Rendering> rendering)
{
    const VoiceSettings v = settings.clamped();
    // Matches on text alone, so a text has at most one entry, whatever its reading or settings.
    m_entries.remove_if([&](const Entry &e) { return e.text == text; }); // an older rendering of it is stale
    m_entries.push_front(Entry{text, reading, v, std::move(rendering)});
    while (m_entries.size() > m_capacity) m_entries.pop_back();
}

} // namespace kz::sound
