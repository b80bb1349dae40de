// The picture stream behind Filter::OpenStream and Filter::Render: the
// source filled from the top while the render follows it (the host's read
// locks wait for rows not yet there), the destination's rows taken as soon
// as every rectangle over them is rendered, and rows nobody needs any
// longer given up as it goes (saved destination rows, source rows no
// rectangle still reads), so that a picture is not held whole twice over.
#pragma once

#include <cstdint>
#include <memory>

#include "host/embed/filter_impl.h"

namespace ipm::embed {

// The source in strips of whole rows, so that a read lock waits only for
// the strips it is lent while the picture is still coming in. Strips of
// 128 rows of a photograph's width take over 2 MiB a plane, which the
// system hands out in huge pages: far fewer page faults for the supplier.
constexpr int32_t kSourceStripRows = 128;

// `impl` must outlive the stream. Throws only std::bad_alloc.
std::unique_ptr<RenderStream> OpenPictureStream(Filter::Impl& impl, int32_t width, int32_t height,
                                                const PixelFormat& format, const RenderOptions& options,
                                                int32_t maxRowsAhead);

}  // namespace ipm::embed
