#pragma once
// The description of a video file's codecs, streams, formats and header
// attributes as a property tree, for the record's file-structure view and
// vmtool. Values the file does not carry are left out.

#include "platform/media/MediaTypes.h"

class CFileRangeStream;
class CXmlNode;

/// Adds the codecs, the file's attributes and one child per stream of the
/// file read through \a source to \a node; nothing when it does not open.
void DumpWMProfile(CFileRangeStream& source, CXmlNode* node);
/// Adds a child "Header Attributes" holding \a attributes to \a node.
void DumpHeaderAttributes(const MediaAttributes& attributes, CXmlNode* node);
