#pragma once

#include "core/components/corecomponent.h"

namespace CoreApi {

// The file system kept inside the encrypted container: directories, files, links, attributes,
// streams and thumbnails.
class FileSystemInterface : public CoreComponent
{
    Q_OBJECT
public:
    using CoreComponent::CoreComponent;
};

} // namespace CoreApi
