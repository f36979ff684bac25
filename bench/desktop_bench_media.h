#pragma once

// The attachments of the desktop benchmark's large chat: one picture, one document and one voice
// recording made at run time (the picture and its thumbnail drawn by Qt, the recording a tone
// encoded to Opus in the program's own voice-message file format) and written once into the
// profile's container; every attachment message of a kind refers to the same file. Main thread,
// with the core not running on the profile.

#include "core/storages/local_messages_storage_interface.h"

#include <QString>

namespace CoreApi {
class CryptoContainer;
}

enum class BenchAttachment { None, Image, File, Voice };

// One grown message in ten carries an attachment, in turn a picture, a document and a voice
// message; the rest are texts. `n` counts from 1, and the newest of any count whose last digit is
// not 8 is a text.
BenchAttachment attachmentOf(int n);

struct BenchAttachments
{
    ContentFileInfo image;
    ContentFileInfo file;
    ContentFileInfo voice;

    const ContentFileInfo &of(BenchAttachment kind) const
    {
        return kind == BenchAttachment::Image ? image : kind == BenchAttachment::File ? file : voice;
    }
};

// Writes the three files under the chat's folder of the open container -> what a message of each
// kind stores; false when a file was not written, `error` says which.
bool writeBenchAttachments(CoreApi::CryptoContainer &container, qint64 chatId, BenchAttachments &made, QString &error);
