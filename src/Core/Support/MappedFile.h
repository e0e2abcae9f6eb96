#pragma once

#include "Model/SharedBytes.h"

#include <cstddef>
#include <optional>
#include <string>

// Large regular files are read through a read-only private mapping: the
// bytes stay in the page cache they are already in, so loading a capture
// needs no fresh memory of its size, and pages this process has touched can
// be handed back at once (they come again from the page cache on the next
// read). A mapped file that another program truncates later would make
// every read past its new end fault with SIGBUS; a handler installed with
// the first mapping puts zero pages in place of the vanished part instead,
// so such a file reads as zeros there (which the reader reports as broken
// objects) and the program goes on. An event's bytes are read through
// RawJSON, which tells a file changed on disk from the bytes that were read.
namespace MappedFile {

// Maps the first `length` bytes of the regular file open on `fd` (which
// stays the caller's), known as `name` (how messages name the file); absent
// when the system refuses, or when too many files are mapped at once, and
// the caller then reads the file instead. The mapping lasts as long as some
// copy of the result does.
std::optional<SharedBytes> map(int fd, std::size_t length, std::string name = {});

// Whether `address` lies in a mapping made by map().
bool contains(const void* address);

// The name given to map() for the mapping that holds `address`; empty for
// any other memory.
std::string fileName(const void* address);

// The present size of the file whose mapping holds `address`, which may
// have shrunk since it was mapped; absent for any other memory, or when the
// system cannot tell.
std::optional<std::size_t> presentSize(const void* address);

// Copies [from, from + length) into `into`. Bytes of a mapped file are read
// from the file (a private copy that a concurrent writer cannot change
// while it is parsed, and no page of the mapping is touched); bytes past the
// file's present end read as zero. Any other memory is copied as it is.
void copy(const char* from, std::size_t length, char* into);

// Lets the system take back this process's pages of [data, data + length)
// where they belong to a mapped file; no effect on any other memory.
void release(const void* data, std::size_t length);

} // namespace MappedFile
