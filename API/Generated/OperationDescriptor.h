#pragma once

#include "API/Generated/AcceptableContentType.h"

#include <span>

namespace Vorix::OpenAPI {

// One documented response of an operation: its status and what it carries.
struct ResponseDescriptor
{
    int status;
    ContentKind content;
};

// What the runtime needs to know of an operation beyond its typed input and output: the
// identifier, method and path template ("{}" for each path parameter) and the documented
// responses in ascending status order. Generated once per operation as a constant.
struct OperationDescriptor
{
    const char* id;
    const char* method;
    const char* pathTemplate;
    std::span<const ResponseDescriptor> responses;
};

} // namespace Vorix::OpenAPI
