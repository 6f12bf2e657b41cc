// storage_save_child FILE CHUNK FRAMES [TARGET]: opens the record FILE,
// adds the FRAMES frames (3 channels, 16 bits) at the start of the chunk
// file CHUNK as a new chunk, and saves the record under its own name (or
// as TARGET). Once every byte to copy is written, before the save writes
// its block, it prints "written BYTES" and waits to be killed.

#include "storage/CVmDoc.h"
#include "storage/SaveProgress.h"
#include "tests/storage/DocumentTestSupport.h"
#include "tests/storage/StorageTestSupport.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace {

class StopWhenCopied final : public CSaveProgress
{
public:
    void Start(const QString&, double total) override { m_total = total; }
    bool Step(double bytes) override
    {
        m_done += bytes;
        if (m_done >= m_total) {
            std::printf("written %.0f\n", m_done);
            std::fflush(stdout);
            for (;;)
                ::pause();
        }
        return false;
    }
    void Finish() override {}

private:
    double m_total = 0;
    double m_done = 0;
};

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    if (argc != 4 && argc != 5) {
        std::fprintf(stderr, "usage: storage_save_child FILE CHUNK FRAMES [TARGET]\n");
        return 2;
    }
    const QString path = QString::fromLocal8Bit(argv[1]);
    storagetest::FakeApp app(QFileInfo(path).absolutePath());
    CVmDoc doc;
    if (!doc.OpenContainer(path)) {
        std::fprintf(stderr, "storage_save_child: %s does not open\n", argv[1]);
        return 1;
    }
    doc.m_Chunks.Add(documenttest::NewChunk(QString::fromLocal8Bit(argv[2]), 0, std::atoi(argv[3]), 3,
                                            COleDateTime(2024, 3, 5, 10, 5, 0)));
    doc.SetModifiedFlag(true);
    StopWhenCopied progress;
    doc.OnSaveDocument4(argc == 5 ? QString::fromLocal8Bit(argv[4]) : path, &progress);
    std::fprintf(stderr, "storage_save_child: the save ended\n");
    return 1;
}
