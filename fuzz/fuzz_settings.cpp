// Fuzzes the settings file decoder and applying the decoded options to the options model, as
// LoadIni does. A value the options cannot take must be refused with KzError.
#include "platform/kzerror.h"
#include "settings/optionrecords.h"
#include "settings/optionvalues.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    // Whether it is a settings file at all is judged before it is read, on any bytes.
    (void)kz::settingslayout::isForeign(bytes);
    kz::SettingsRecords records;
    kz::settingslayout::decode(bytes, records);

    // What the program writes back must read back as the same bytes.
    const QByteArray written = kz::settingslayout::encode(records);
    kz::SettingsRecords again;
    if (!kz::settingslayout::decode(written, again)) std::abort();
    if (kz::settingslayout::encode(again) != written) std::abort();

    kz::OptionValues values;
    try {
        kz::SetOptionInfo(values, records.option, nullptr);
    } catch (const kz::KzError &) {
    }
    (void)kz::GetOptionInfo(values);
    return 0;
}
