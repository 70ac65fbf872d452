// The window's end of the hand-over from the worker: many short jobs in a row, each
// of whose codes the window must handle once and in the order the engine sent them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/programmer.h"
#include "programmer_ui/last_file_dialog.h"
#include "tests/programmer_ui/window_bench.h"

namespace pravix {
namespace {

class WindowHandOver : public WindowBench {
protected:
    void SetUp() override { WriteLibrary(StandardDevices()); }
};

TEST_F(WindowHandOver, ManyShortJobsHandTheWindowTheSameCodesInTheSameOrder) {
    WriteFile("image.bin", std::string("\x01\x02\x03", 3));
    Open();
    window->SelectDevice(2);  // 256 bytes: a job of a few hundred codes
    // A verify needs an image to compare with.
    window->SetFileDialogRunner([this](LastFileDialog& dialog) {
        dialog.AcceptFile(QString::fromStdString(PathOf("image.bin")));
        return dialog.result();
    });
    Click("fileButton");
    std::vector<int> codes;
    const auto connection =
        QObject::connect(window.get(), &ProgrammerDialog::NoteHandled, [&codes](int code) { codes.push_back(code); });

    constexpr int kJobs = 40;
    std::vector<int> firstOfKind[2];
    for (int n = 0; n < kJobs; ++n) {
        SCOPED_TRACE("job " + std::to_string(n));
        codes.clear();
        Click(n % 2 == 0 ? "readButton" : "verifyButton");
        ASSERT_TRUE(WaitForIdle());
        ASSERT_GE(codes.size(), 2u);
        EXPECT_EQ(codes.front(), NOTE_JOB_BEGIN);
        EXPECT_EQ(codes.back(), NOTE_JOB_END);
        // The codes depend only on the job: a read, or a verify, of the same chip
        // and image sends the same codes every time.
        std::vector<int>& first = firstOfKind[n % 2];
        if (first.empty()) first = codes;
        ASSERT_EQ(codes, first);
    }
    QObject::disconnect(connection);
    int reads = 0;
    for (const QString& line : LogLines()) reads += line == QStringLiteral("读FLASH ROM(256字节)...完成");
    EXPECT_EQ(reads, kJobs);
}

}  // namespace
}  // namespace pravix
