// The events list of a generated record with 100,000 events: opening it,
// the repaint after a page down, the jump to the end, and the refill after
// one event is added, beside the same steps of a plain table view over a
// trivial model of as many rows, in the same run. Prints the median time of
// each step and the ratio to the plain list. With "--save FILE" it also
// writes the generated record to FILE, to open it in the workstation.

#include "display/ui/CVmView.h"
#include "display/ui/EventListModel.h"
#include "model/CVmEvent.h"
#include "shell/ui/EventsList.h"
#include "storage/CVmDoc.h"
#include "tests/display/DisplayTestSupport.h"
#include "tests/display/GeneratedRecord.h"
#include "model/AppServices.h"

#include <benchmark/benchmark.h>

#include <QAbstractTableModel>
#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>
#include <vector>

namespace {

constexpr int kEvents = 100000;
constexpr int kRuns = 15;
const COleDateTime kStart(2024, 3, 5, 8, 0, 0);

class TrivialModel : public QAbstractTableModel
{
public:
    int rowCount(const QModelIndex& p = {}) const override { return p.isValid() ? 0 : m_rows; }
    int columnCount(const QModelIndex& p = {}) const override { return p.isValid() ? 0 : 3; }
    QVariant data(const QModelIndex& index, int role) const override
    {
        if (role != Qt::DisplayRole)
            return {};
        return QStringLiteral("%1 %2").arg(index.row()).arg(index.column());
    }
    void AddRow()
    {
        beginResetModel();
        ++m_rows;
        endResetModel();
    }
    int m_rows = kEvents;
};

// Where the record keeps its journal while the bench runs.
class BenchServices final : public AppServices
{
public:
    CPoint GetElectrodePlace(const QString&) const override { return {}; }
    bool IsMasterMode() const override { return false; }
    void UpdateAllDocViews(QObject*, int) override {}
    QString GetRecCachePath() const override { return folder.path(); }
    QTemporaryDir folder;
};

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Milliseconds of this thread's processor time, which a machine busy with
// other work changes less than the clock.
double ThreadMs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// Milliseconds of \a step by the clock and in processor time, medians of
// kRuns, \a prepare run before each.
struct Ms {
    double clock, processor;
};
Ms Time(const std::function<void()>& prepare, const std::function<void()>& step)
{
    std::vector<double> clock, processor;
    for (int i = 0; i < kRuns; ++i) {
        prepare();
        QElapsedTimer timer;
        const double cpu = ThreadMs();
        timer.start();
        step();
        clock.push_back(double(timer.nsecsElapsed()) / 1e6);
        processor.push_back(ThreadMs() - cpu);
    }
    return {Median(clock), Median(processor)};
}

struct Steps {
    Ms open, pageDown, end, refill;
};

Steps Measure(QTreeView* list, QWidget* window, const std::function<void(bool)>& attach,
              const std::function<void()>& addOne)
{
    Steps s{};
    s.open = Time([&] { window->hide(); attach(false); QApplication::processEvents(); },
                  [&] { attach(true); window->show(); list->grab(); });
    s.pageDown = Time([&] { list->scrollToTop(); list->grab(); },
                      [&] { QTest::keyClick(list, Qt::Key_PageDown); list->grab(); });
    s.end = Time([&] { QTest::keyClick(list, Qt::Key_Home); list->grab(); },
                 [&] { QTest::keyClick(list, Qt::Key_End); list->grab(); });
    s.refill = Time([] {}, [&] { addOne(); list->scrollToBottom(); list->grab(); });
    return s;
}

void BM_Nothing(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(state.iterations());
}
BENCHMARK(BM_Nothing);

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QString save;
    for (int i = 1; i + 1 < argc; ++i)
        if (qstrcmp(argv[i], "--save") == 0) {
            save = QString::fromLocal8Bit(argv[i + 1]);
            for (int k = i; k + 2 <= argc; ++k)
                argv[k] = argv[k + 2];
            argc -= 2;
            break;
        }
    benchmark::Initialize(&argc, argv);
    displaytest::TestViewServices services;
    BenchServices storage;
    SetAppServices(&storage);

    QTemporaryDir folder;
    CVmDoc doc;
    const QString path = folder.filePath(QStringLiteral("r.chunk"));
    generated::WriteChunkFile(path, 250 * 60, 4, false, [](int c, std::int64_t k) { return double(k % 50 + c); });
    doc.m_Chunks.Add(generated::NewChunk(path, 0, 250 * 60, 4, 250, kStart));
    for (int i = 0; i < kEvents; ++i) {
        auto* e = new CVmEvent;
        e->m_strLabel = QStringLiteral("Event %1").arg(i);
        e->m_time = kStart + COleDateTimeSpan(i * 0.0005 / 86400.0);
        doc.m_Events.InsertSorted(e);
    }
    if (!save.isEmpty() && !doc.OnSaveDocument4(save))
        std::fprintf(stderr, "the record cannot be written to %s\n", qPrintable(save));
    CVmView view(&doc);
    view.resize(1200, 600);
    view.OnInitialUpdate();

    QWidget owner;
    owner.show();
    EventsList events(&owner);
    events.resize(320, 700);
    const Steps ours = Measure(
        events.GetList(), &events,
        [&](bool on) {
            events.SetModel(on ? view.GetEventListModel() : nullptr);
            if (on) {
                view.m_nEventsDirty = 1;
                view.UpdateEventList();
            }
        },
        [&] {
            auto* e = new CVmEvent;
            e->m_strLabel = QStringLiteral("Added");
            e->m_time = kStart + COleDateTimeSpan(59.0 / 86400.0);
            doc.m_Events.InsertSorted(e);
            view.m_nEventsDirty = 1;
            view.UpdateEventList();
        });

    TrivialModel trivial;
    QTreeView plain;
    plain.setUniformRowHeights(true);
    plain.setRootIsDecorated(false);
    plain.resize(320, 700 - events.GetToolBar()->sizeHint().height());
    const Steps base = Measure(
        &plain, &plain, [&](bool on) { plain.setModel(on ? &trivial : nullptr); }, [&] { trivial.AddRow(); });

    std::printf("\nevents list of %d events beside a plain list of as many rows (median of %d, ms):\n", kEvents,
                kRuns);
    std::printf("  %-24s %10s %10s %8s %12s %12s %8s\n", "step", "events", "plain", "ratio", "events cpu",
                "plain cpu", "ratio");
    const auto row = [](const char* name, Ms a, Ms b) {
        std::printf("  %-24s %10.2f %10.2f %8.2f %12.2f %12.2f %8.2f\n", name, a.clock, b.clock,
                    b.clock > 0 ? a.clock / b.clock : 0.0, a.processor, b.processor,
                    b.processor > 0 ? a.processor / b.processor : 0.0);
    };
    row("open", ours.open, base.open);
    row("page down, repaint", ours.pageDown, base.pageDown);
    row("jump to the end", ours.end, base.end);
    row("refill after one more", ours.refill, base.refill);
    benchmark::Shutdown();
    return 0;
}
