#pragma once

namespace CoreApi {

// Fixed to int: a value the application passes that names no type is still a value to check, not
// undefined behaviour.
enum ChatType : int {
    Single = 0,
    Group = 1,
    Private = 2, // the chat with oneself
    Channel = 3,
};

// Declaration order is the wire and storage order: member n is bit n of the packed form, except
// isLocal, which is bit 12. The flags named flagN are not interpreted by the client and only
// carried between the public API, the local storage and the server.
struct ChatTypeProperties
{
    bool flag0 = false;
    bool isChannel = false;
    bool flag2 = false;
    bool flag3 = false;
    bool flag4 = false;
    bool isUnencrypted = false;
    bool isFreeToJoin = false;
    bool flag7 = false;
    bool flag8 = false;
    bool isSingle = false;
    bool isPrivate = false;
    bool isLocal = false;
};

} // namespace CoreApi

// Bit 11 of the packed form is not a properties member, so packing never sets it; it is read
// separately with memberListSkippedByPropertyBits.
long long packChatPropertiesIntoBits(const CoreApi::ChatTypeProperties &properties);

// Bit 11 and the bits above 12 carry nothing for the record and are ignored, so values written by
// newer peers still unpack.
void unpackChatPropertiesFromBits(CoreApi::ChatTypeProperties &properties, long long bits);

// The chat type that the chats model derives from a packed value; a channel bit wins over the
// private and single-chat bits, and a value with none of them is a group chat.
CoreApi::ChatType chatTypeFromPropertyBits(long long bits);

// Bit 11: the chats model's chat record keeps it beside the properties; when it is set the model
// leaves the chat's member list from the server unprocessed.
bool memberListSkippedByPropertyBits(long long bits);
