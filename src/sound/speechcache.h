#pragma once
// Speech made ahead of the bus: renderings kept by what they say (the text, our reading of it and
// the voice settings), the most recent few only.
#include "sound/voicesettings.h"

#include <QString>

#include <cstdint>
#include <list>
#include <memory>
#include <vector>

namespace kz::sound {

struct Rendering {
    std::vector<std::int16_t> samples; // mono 16-bit
    int rate = 0;
};

class SpeechCache {
public:
    explicit SpeechCache(std::size_t capacity = 8) : m_capacity(capacity) {}
    // Null when nothing was kept for exactly this text, reading and settings.
    std::shared_ptr<const Rendering> find(const QString &text, const QString &reading, const VoiceSettings &settings);
    void put(const QString &text, const QString &reading, const VoiceSettings &settings,
             std::shared_ptr<const Rendering> rendering);
    std::size_t size() const { return m_entries.size(); }

private:
    struct Entry {
        QString text, reading;
        VoiceSettings settings;
        std::shared_ptr<const Rendering> rendering;
    };
    std::size_t m_capacity;
    std::list<Entry> m_entries; // the most recently used first
};

} // namespace kz::sound
