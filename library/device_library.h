#pragma once

#include <memory>
#include <string>
#include <vector>

#include "library/device_record.h"
#include "platform/file_read.h"
#include "platform/file_replace.h"
#include "platform/message_sink.h"

namespace pravix {

// The ordered list of devices, and the ".chip" file that holds it. The library owns
// its records; indices run from 0 to GetCount() - 1 and callers pass no others.
class DeviceLibrary {
public:
    int GetCount() const { return static_cast<int>(records_.size()); }
    DeviceRecord* GetAt(int index) const { return records_[static_cast<std::size_t>(index)].get(); }
    void Add(std::unique_ptr<DeviceRecord> record);
    void RemoveAt(int index);
    // Puts `record` at `index` and hands back the one that was there, so that two
    // records can be exchanged without destroying either.
    std::unique_ptr<DeviceRecord> SetAt(int index, std::unique_ptr<DeviceRecord> record);
    void RemoveAll();

    // Appends the file's records. A file that cannot be read, has another version or
    // is damaged is refused as a whole with a message through `messages`, and the
    // list stays as it was. Only a regular file of at most kLibraryFileLimit bytes is
    // read; *readError (when given) says why a file was not read.
    bool Load(const std::string& path, MessageSink& messages, ReadError* readError = nullptr);
    // Writes the whole list through a temporary file renamed over `path`; on any
    // failure shows "保存文件发生错误!" (with the reason when it is a refusal) through
    // `messages`, leaves an existing file intact, returns false with *error (when
    // given) saying why.
    bool Save(const std::string& path, MessageSink& messages, ReplaceError* error = nullptr) const;

private:
    std::vector<std::unique_ptr<DeviceRecord>> records_;
};

}  // namespace pravix
