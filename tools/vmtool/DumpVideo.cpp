// The part of vmtool dump for video files: the tree the record's
// file-structure view shows for a segment's stream, one node a line, its
// attributes indented below it.

#include "tools/vmtool/Commands.h"

#include "core/xml/CXmlNode.h"
#include "playback/MediaProfileDump.h"
#include "storage/CFileRangeStream.h"

#include <cstdio>
#include <cstring>

namespace {

void Print(const CXmlNode* node, int depth)
{
    const QByteArray indent(depth * 2, ' ');
    for (qsizetype i = 0; i < node->m_attributes.GetSize(); ++i) {
        const auto* attribute = static_cast<const CXmlAttribute*>(node->m_attributes.GetAt(i));
        std::printf("%s%s = %s\n", indent.constData(), qPrintable(attribute->m_strName),
                    qPrintable(attribute->m_strValue));
    }
    for (qsizetype i = 0; i < node->m_children.GetSize(); ++i) {
        const CXmlNode* child = node->m_children[i];
        std::printf("%s%s\n", indent.constData(), qPrintable(child->m_strName));
        Print(child, depth + 1);
    }
}

} // namespace

int DumpVideoFile(const QString& path)
{
    CFileRangeStream stream;
    if (const int error = stream.Open(path, 0, 0)) {
        std::fprintf(stderr, "vmtool dump: %s does not open: %s\n", qPrintable(path), std::strerror(error));
        return 1;
    }
    const CRefPtr<CXmlNode> root(new CXmlNode);
    DumpWMProfile(stream, root.get());
    if (root->m_children.GetSize() == 0) {
        std::fprintf(stderr, "vmtool dump: %s is no readable video file\n", qPrintable(path));
        return 1;
    }
    Print(root.get(), 0);
    return 0;
}
