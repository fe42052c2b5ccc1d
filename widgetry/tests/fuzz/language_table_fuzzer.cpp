// Fuzz target: a language table (Language_en.xml, Language_zh_chs.xml) parsed
// as the loader parses the file's bytes, then searched by key as every user
// text is found.
#include <tinyxml.h>

#include <QByteArray>
#include <QString>
#include <cstddef>
#include <cstdint>

#include "languageparser.h"
#include "../../../platform/xmlparse/XmlParsePadded.h"

struct LanguageTableFuzz {
    static void Run(const uint8_t* data, size_t size)
    {
        CLanguageParser parser;
        // The loader's parse of the bytes it read.
        QByteArray bytes(reinterpret_cast<const char*>(data), int(size));
        parser.m_pDoc = new TiXmlDocument();
        ParseXmlGuarded(*parser.m_pDoc, bytes.constData(), size_t(bytes.size()), TIXML_DEFAULT_ENCODING);
        if (parser.m_pDoc->Error())
            return;
        static const char* const keys[] = {"", "IDS_Global_OK", "IDS_Global_Cancel", "IDS_HotKeyEdit_Number", "\xE4\xB8\xAD"};
        QString out;
        for (const char* k : keys)
            parser.FindSingleString(k, out, QStringLiteral("default"));
    }
};

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    LanguageTableFuzz::Run(data, size);
    return 0;
}
