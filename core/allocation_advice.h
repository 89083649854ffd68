// Advice to the kernel on how a freshly allocated block will be used.
#pragma once

#include <cstddef>

namespace tamrix::detail {

// Large buffers that are about to be written once, front to back (a multiply's
// result, a vector copied from a buffer or a pickle), are backed with huge pages
// where the kernel agrees: that saves a page fault per 4 KiB. Advice only; for
// buffers under 4 MiB it does nothing.
void advise_huge_pages(void* data, std::size_t bytes);

}  // namespace tamrix::detail
