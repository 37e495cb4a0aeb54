// Writers killed with SIGKILL at random moments: inserts and updates of rows and memo texts
// (kill_writer, on the engine) and protocol values committed by `velmora-cli set`. After
// each kill:
//  1. our engine reads every row of every table, and each holds exactly what the
//     acknowledged writes left; the one write in flight shows whole or not at all;
//  2. `velmora-cli check` finds every table sound, except, right after an insert that was
//     killed between its record and its header count, that table; the next write takes the
//     uncounted record away, and then it is sound too;
//  3. dbfread reads the same rows in the same order, plus, in that one case, the uncounted
//     record as the last row (it reads to the end marker, not to the header count).
// Half the writer's kills come after a random delay timed on its writes, half at a random
// file call inside a write (CrashPoint.cpp), which lands between any two writes of a
// statement. VELMORA_KILL_TRIALS sets the number of kills (100 by default), VELMORA_KILL_SEED
// the random choices (not the timing); the test prints both and the number of acknowledged writes.
#include "store/sql/EngineError.h"
#include "store/sql/FolderSession.h"
#include "KillValues.h"
#include "store/MainTable.h"
#include "store/TFolderDB.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <thread>

extern char** environ;

namespace {

using namespace killtest;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// A child process with its standard output (and, if asked, input) on pipes, in the C locale
// with UTF-8 text. The destructor kills and reaps it, so no failed assertion leaves one behind.
class Child {
  public:
    explicit Child(const QStringList& argv, bool withInput = false) {
        int out[2], in[2] = {-1, -1};
        if (::pipe2(out, O_CLOEXEC) != 0 || (withInput && ::pipe2(in, O_CLOEXEC) != 0)) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        if (withInput) posix_spawn_file_actions_adddup2(&actions, in[0], 0);
        std::vector<QByteArray> args;
        for (const QString& a : argv) args.push_back(a.toUtf8());
        std::vector<char*> argp;
        for (QByteArray& a : args) argp.push_back(a.data());
        argp.push_back(nullptr);
        std::vector<char*> envp;
        for (char** e = environ; *e; ++e)
            if (std::strncmp(*e, "LC_ALL=", 7) != 0) envp.push_back(*e);
        char locale[] = "LC_ALL=C.UTF-8";
        envp.push_back(locale);
        envp.push_back(nullptr);
        if (posix_spawn(&pid_, argp[0], &actions, nullptr, argp.data(), envp.data()) != 0)
            pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        out_ = out[0];
        if (withInput) {
            ::close(in[0]);
            in_ = in[1];
        }
    }
    ~Child() {
        Kill();
        Reap();
        if (out_ >= 0) ::close(out_);
        if (in_ >= 0) ::close(in_);
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    bool Started() const { return pid_ > 0; }

    // The next line of its output, without the newline; nothing at the end of its output or
    // at the deadline.
    std::optional<QByteArray> ReadLine(Clock::time_point deadline) {
        for (;;) {
            if (const qsizetype nl = buffer_.indexOf('\n'); nl >= 0) {
                QByteArray line = buffer_.left(nl);
                buffer_.remove(0, nl + 1);
                return line;
            }
            if (ended_) {
                if (buffer_.isEmpty()) return std::nullopt;
                return std::exchange(buffer_, QByteArray());
            }
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            if (left.count() <= 0) return std::nullopt;
            pollfd p{out_, POLLIN, 0};
            if (::poll(&p, 1, int(left.count())) <= 0) continue;
            char chunk[65536];
            const ssize_t n = ::read(out_, chunk, sizeof chunk);
            if (n <= 0)
                ended_ = true;
            else
                buffer_.append(chunk, n);
        }
    }

    QByteArray ReadRest(Clock::time_point deadline) {
        QByteArray all;
        while (auto line = ReadLine(deadline)) all += *line + '\n';
        return all;
    }

    void Send(const QByteArray& bytes) {
        if (in_ >= 0) (void)!::write(in_, bytes.constData(), size_t(bytes.size()));
    }

    void Kill() {
        if (pid_ > 0 && !reaped_) ::kill(pid_, SIGKILL);
    }

    // Whether it has ended (reaping it then).
    bool Ended() {
        if (pid_ <= 0 || reaped_) return true;
        if (::waitpid(pid_, &status_, WNOHANG) != pid_) return false;
        reaped_ = true;
        return true;
    }

    // Waits for it to end; its wait status.
    int Reap() {
        if (pid_ > 0 && !reaped_) {
            while (::waitpid(pid_, &status_, 0) < 0 && errno == EINTR) {
            }
            reaped_ = true;
        }
        return status_;
    }

  private:
    pid_t pid_ = -1;
    int out_ = -1, in_ = -1;
    int status_ = -1;
    bool reaped_ = false, ended_ = false;
    QByteArray buffer_;
};

bool Killed(int status) {
    return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}

std::string Describe(int status) {
    if (WIFEXITED(status)) return "exit " + std::to_string(WEXITSTATUS(status));
    if (WIFSIGNALED(status)) return "signal " + std::to_string(WTERMSIG(status));
    return "status " + std::to_string(status);
}

enum class Col { Text, Integer, Real };

// A table as the test compares it: code, then the other columns rendered as text.
struct TableSpec {
    QString folder;
    QString name;
    QStringList columns;
    std::vector<Col> kinds;
    QString Path() const { return folder + u'/' + name + QStringLiteral(".dbf"); }
};

using Row = std::pair<qint64, QStringList>;
using Rows = std::vector<Row>;                // in file order
using Model = std::map<qint64, QStringList>;  // what the acknowledged writes left

QString Render(const QVariant& v, Col kind) {
    if (v.isNull()) return QStringLiteral("NULL");
    if (kind == Col::Integer) return QString::number(v.toLongLong());
    if (kind == Col::Real) return QString::number(v.toDouble(), 'g', 17);
    return v.toString();
}

QString Render(const QJsonValue& v, Col kind) {
    if (v.isNull() || v.isUndefined()) return QStringLiteral("NULL");
    if (kind == Col::Integer) return QString::number(v.toInteger());
    if (kind == Col::Real) return QString::number(v.toDouble(), 'g', 17);
    return v.toString();
}

QString RealText(const QString& typed) {
    return QString::number(typed.toDouble(), 'g', 17);
}

// Values shortened for messages: a memo of 70000 characters is told by its start and size.
std::string Show(const QStringList* values) {
    if (!values) return "<no row>";
    QStringList shown;
    for (const QString& v : *values)
        shown << (v.size() <= 60
                      ? u'«' + v + u'»'
                      : QStringLiteral("«%1…» (%2 characters)").arg(v.left(40)).arg(v.size()));
    return shown.join(QStringLiteral(", ")).toStdString();
}

// The write in flight when the writer died: it may have landed or not, but only whole.
struct Flight {
    QString kind;  // insert-t, update-t, insert-m, update-m or set
    QString table;
    qint64 code = 0;
    QStringList after;
    QString what;  // for messages
    bool Insert() const { return kind.startsWith(u"insert"); }
};

// By write kind.
struct Stats {
    int byDelay = 0, atFileCall = 0, sets = 0;
    std::map<QString, int> acknowledged;
    std::map<QString, int> inFlight, landed;  // killed in flight, and of those found written
    int uncounted = 0;
    int damages = 0;
};

const QString kPython = QStringLiteral("/usr/bin/python3");

// Reads one table per line of input with dbfread and answers one JSON line:
// {"rows": [{field: value}, ...]} with an empty memo as '', or {"error": "..."}.
const char* kDbfreadServer = R"PY(
import sys, json, dbfread
for line in sys.stdin:
    try:
        path = line.rstrip('\n')
        try:
            t = dbfread.DBF(path)
        except dbfread.MissingMemoFile:
            # dbfread takes a B field for a memo, where Visual FoxPro keeps a double in it.
            t = dbfread.DBF(path, ignore_missing_memofile=True)
            if any(f.type == 'M' for f in t.fields): raise
        memos = {f.name.lower() for f in t.fields if f.type == 'M'}
        rows = [{k.lower(): ('' if v is None and k.lower() in memos else v) for k, v in r.items()}
                for r in t]
        answer = {'rows': rows}
    except Exception as e:
        answer = {'error': '%s: %s' % (type(e).__name__, e)}
    sys.stdout.write(json.dumps(answer, ensure_ascii=False) + '\n')
    sys.stdout.flush()
)PY";

class KillTest : public ::testing::Test {
  protected:
    QTemporaryDir dir;
    QString data, kind;
    TableSpec t, m, main;
    std::map<QString, Model> model;  // by table name
    QRandomGenerator random;
    std::unique_ptr<Child> dbfread;
    Stats stats;
    double writeMs = 10;  // running mean of a kill_writer write, for timing kills
    double setMs = 60;    // running mean of a whole `velmora-cli set`
    qint64 setSeq = 1;

    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        MakeDataFolder(dir.filePath(QStringLiteral("data")));
        MakeKindFolder(dir.filePath(QStringLiteral("kind")));
        Child probe({kPython, QStringLiteral("-c"), QStringLiteral("import dbfread")});
        if (probe.Started() && probe.Reap() == 0) {
            dbfread = std::make_unique<Child>(
                QStringList{kPython, QStringLiteral("-c"), QLatin1String(kDbfreadServer)}, true);
            if (!dbfread->Started()) dbfread.reset();
        }
    }

    // The tables t and m with a few rows to update from the first write on.
    void MakeDataFolder(const QString& folder) {
        ASSERT_TRUE(QDir().mkpath(folder));
        data = folder;
        t = {data,
             QStringLiteral("t"),
             {QStringLiteral("txt"), QStringLiteral("num")},
             {Col::Text, Col::Integer}};
        m = {data, QStringLiteral("m"), {QStringLiteral("note")}, {Col::Text}};
        model[t.name].clear();
        model[m.name].clear();
        TFolderDB db(data);
        db.Execute(QLatin1String(kCreateT));
        db.Execute(QLatin1String(kCreateM));
        for (qint64 seq = 1; seq <= 8; ++seq) {
            const TableSpec& s = seq <= 4 ? t : m;
            db.Execute(
                s.name == t.name
                    ? QStringLiteral("insert into t values (%1, '%2', %3)")
                          .arg(seq)
                          .arg(TextOf(seq))
                          .arg(NumberOf(seq))
                    : QStringLiteral("insert into m values (%1, '%2')").arg(seq).arg(MemoOf(seq)));
            model[s.name][seq] = RowOf(s.name, seq);
        }
    }

    // A protocol kind with a number and a text entered in single-line editors, and a few
    // protocols.
    void MakeKindFolder(const QString& folder) {
        ASSERT_TRUE(QDir().mkpath(folder));
        kind = folder;
        main = {kind,
                QStringLiteral("main"),
                {QStringLiteral("fio"), QStringLiteral("ves"), QStringLiteral("imya")},
                {Col::Text, Col::Real, Col::Text}};
        TFolderDB k(kind);
        k.Execute(QStringLiteral(
            "create table dbdescription (Fieldname char(10), Fieldtype char(10), "
            "Descript char(100), FieldMin double, FieldMax double, FieldFile char(20))"));
        k.Execute(QStringLiteral(
            "insert into dbdescription values ('ves', 'double', 'Вес', 1, 300, '')"));
        k.Execute(
            QStringLiteral("insert into dbdescription values ('imya', 'string', 'Имя', 0, 0, '')"));
        bool created = false;
        CreateMainTable(kind, created);
        for (qint64 code = 1; code <= 3; ++code) {
            k.Execute(
                QStringLiteral(
                    "insert into main (code, fio, ves, imya) values (%1, 'Пациент %1', %2, '')")
                    .arg(code)
                    .arg(EmptyNumber));
            model[main.name][code] = {QStringLiteral("Пациент %1").arg(code),
                                      RealText(QString::number(EmptyNumber)), QString()};
        }
    }

    // One damage found after a kill, told as a stream. The first few fail the test with their
    // story; the rest are only counted, since they tend to repeat one cause.
    static constexpr int kDamagesShown = 5;
    struct Damage {
        KillTest& test;
        std::ostringstream text;
        ~Damage() {
            if (++test.stats.damages <= kDamagesShown) ADD_FAILURE() << text.str();
        }
        template <typename T>
        Damage& operator<<(const T& v) {
            text << v;
            return *this;
        }
    };
    Damage Damaged() { return Damage{*this, {}}; }

    // Damages and other failures so far.
    int Problems() const {
        return stats.damages + ::testing::UnitTest::GetInstance()
                                   ->current_test_info()
                                   ->result()
                                   ->total_part_count();
    }

    // --- 1. our engine ------------------------------------------------------------------

    std::optional<Rows> EngineRows(const TableSpec& s) {
        try {
            const QueryResult r = FolderSession::For(s.folder)->Query(
                QStringLiteral("select code, %1 from %2")
                    .arg(s.columns.join(QStringLiteral(", ")), s.name));
            Rows rows;
            for (const auto& row : r.rows) {
                QStringList values;
                for (size_t i = 0; i < s.kinds.size(); ++i)
                    values << Render(row.at(i + 1), s.kinds[i]);
                rows.emplace_back(row.at(0).toLongLong(), values);
            }
            return rows;
        } catch (const EngineError& e) {
            Damaged() << s.name.toStdString()
                      << " does not read in our engine: " << e.message().toStdString();
            return std::nullopt;
        }
    }

    // Column by column, where a row that is neither state came from.
    static std::string Compared(const TableSpec& s, const QStringList* got,
                                const QStringList* acked, const QStringList& after) {
        if (!got) return "missing";
        QStringList parts;
        for (qsizetype i = 0; i < s.columns.size(); ++i) {
            const QString& v = got->at(i);
            parts << s.columns[i] + QStringLiteral(": ") +
                         (acked && v == acked->at(i) ? QStringLiteral("as acknowledged")
                          : v == after.at(i)         ? QStringLiteral("as in flight")
                                                     : QStringLiteral("neither, torn"));
        }
        return parts.join(QStringLiteral(", ")).toStdString();
    }

    // Checks that `seen` holds exactly the model's rows, except that the row of the write in
    // flight may hold its new values instead, all of them; brings the model up to date with it
    // (and, after a failure, with what is there, so that later kills are judged on their own).
    void ExpectModel(const TableSpec& s, const Rows& seen, const std::optional<Flight>& flight) {
        Model& expected = model[s.name];
        Model byCode;
        for (const Row& row : seen)
            if (!byCode.emplace(row.first, row.second).second)
                Damaged() << s.name.toStdString() << " holds code " << row.first << " twice";
        std::set<qint64> codes;
        for (const auto& [code, values] : expected) codes.insert(code);
        for (const auto& [code, values] : byCode) codes.insert(code);
        for (qint64 code : codes) {
            const auto has = byCode.find(code);
            const auto want = expected.find(code);
            const QStringList* got = has == byCode.end() ? nullptr : &has->second;
            const QStringList* acked = want == expected.end() ? nullptr : &want->second;
            const std::string where = s.name.toStdString() + " row " + std::to_string(code);
            if (flight && flight->table == s.name && flight->code == code) {
                if (got && *got == flight->after) {
                    ++stats.landed[flight->kind];
                } else if (!(got ? acked && *got == *acked : flight->Insert())) {
                    Damaged() << where << " holds " << Show(got) << " ("
                              << Compared(s, got, acked, flight->after)
                              << "); acknowledged: " << Show(acked) << "; in flight ("
                              << flight->what.toStdString() << "): " << Show(&flight->after);
                }
            } else if (!got) {
                Damaged() << where << " is lost; acknowledged: " << Show(acked);
            } else if (!acked) {
                Damaged() << where << " was never written but holds " << Show(got);
            } else if (*got != *acked) {
                Damaged() << where << " holds " << Show(got) << "; acknowledged: " << Show(acked);
            }
            if (got)
                expected[code] = *got;
            else
                expected.erase(code);
        }
    }

    // --- 2. velmora-cli check -------------------------------------------------------------

    // Every table of the folder is reported sound, but for `interrupted` (a table with an
    // uncounted record), which is reported damaged.
    void ExpectCheck(const QString& folder, const QString& interrupted = {}) {
        Child cli({QStringLiteral(VELMORA_CLI), QStringLiteral("check"), folder});
        ASSERT_TRUE(cli.Started());
        const QStringList lines =
            QString::fromUtf8(cli.ReadRest(Clock::now() + 60s)).split(u'\n', Qt::SkipEmptyParts);
        const int status = cli.Reap();
        QStringList files = QDir(folder).entryList({QStringLiteral("*.dbf")}, QDir::Files);
        files.sort();
        QStringList expected;
        for (const QString& f : files)
            expected << (f == interrupted + QStringLiteral(".dbf") ? QStringLiteral("damaged ") + f
                                                                   : QStringLiteral("ok ") + f);
        QStringList shown;  // a damaged table's line is compared up to its reason
        for (const QString& line : lines)
            shown << (line.startsWith(u"damaged ") ? line.section(u':', 0, 0) : line);
        const std::string exit = interrupted.isEmpty() ? "exit 0" : "exit 1";
        if (shown != expected || Describe(status) != exit) {
            Damaged() << "velmora-cli check " << folder.toStdString() << " said ("
                      << Describe(status) << ", not " << exit << "):\n"
                      << lines.join(u'\n').toStdString() << "\nbut should have said:\n"
                      << expected.join(u'\n').toStdString();
        }
    }

    // --- 3. dbfread -------------------------------------------------------------------------

    std::optional<Rows> DbfreadRows(const TableSpec& s) {
        if (!dbfread) return std::nullopt;
        dbfread->Send(s.Path().toUtf8() + '\n');
        const std::optional<QByteArray> line = dbfread->ReadLine(Clock::now() + 60s);
        if (!line) {
            Damaged() << "dbfread gave no answer for " << s.name.toStdString();
            dbfread.reset();
            return std::nullopt;
        }
        const QJsonObject answer = QJsonDocument::fromJson(*line).object();
        if (!answer.contains(QStringLiteral("rows"))) {
            Damaged() << "dbfread cannot read " << s.name.toStdString() << ": "
                      << line->toStdString();
            return std::nullopt;
        }
        Rows rows;
        for (const QJsonValue& v : answer.value(QStringLiteral("rows")).toArray()) {
            const QJsonObject o = v.toObject();
            QStringList values;
            for (qsizetype i = 0; i < s.columns.size(); ++i)
                values << Render(o.value(s.columns[i]), s.kinds[size_t(i)]);
            rows.emplace_back(o.value(QStringLiteral("code")).toInteger(), values);
        }
        return rows;
    }

    // dbfread sees our rows in our order, and after them the record of the insert in flight
    // when that was written but not counted. Returns whether it was.
    bool ExpectDbfread(const TableSpec& s, const Rows& ours, const std::optional<Flight>& flight) {
        const std::optional<Rows> theirs = DbfreadRows(s);
        if (!theirs || *theirs == ours) return false;
        const bool uncounted = flight && flight->Insert() && flight->table == s.name &&
                               theirs->size() == ours.size() + 1 &&
                               std::equal(ours.begin(), ours.end(), theirs->begin()) &&
                               theirs->back() == Row{flight->code, flight->after};
        if (uncounted) return true;
        size_t i = 0;
        while (i < ours.size() && i < theirs->size() && ours[i] == (*theirs)[i]) ++i;
        Damaged() << "dbfread reads " << s.name.toStdString() << " otherwise: " << theirs->size()
                  << " rows against our " << ours.size() << "; from row " << i + 1
                  << " it has code "
                  << (i < theirs->size()
                          ? std::to_string((*theirs)[i].first) + " " + Show(&(*theirs)[i].second)
                          : "-")
                  << ", we have "
                  << (i < ours.size() ? std::to_string(ours[i].first) + " " + Show(&ours[i].second)
                                      : "-");
        return false;
    }

    // All three, for the tables of one folder after a kill.
    void Verify(const QString& folder, const std::vector<const TableSpec*>& tables,
                const std::optional<Flight>& flight, QString interrupted = {}) {
        if (flight) ++stats.inFlight[flight->kind];
        for (const TableSpec* s : tables) {
            const std::optional<Rows> ours = EngineRows(*s);
            if (!ours) continue;
            ExpectModel(*s, *ours, flight);
            if (ExpectDbfread(*s, *ours, flight)) interrupted = s->name;
        }
        ExpectCheck(folder, interrupted);
        // The journal's uncounted row is for SetTrial to take away.
        if (interrupted != t.name && interrupted != m.name) return;
        // The next write on the table takes the uncounted record away, even one that
        // changes no row.
        ++stats.uncounted;
        const TableSpec& s = interrupted == t.name ? t : m;
        FolderSession::For(folder)->Execute(
            QStringLiteral("delete from %1 where code = -1").arg(s.name));
        ExpectCheck(folder);
        if (const std::optional<Rows> ours = EngineRows(s)) {
            ExpectModel(s, *ours, std::nullopt);
            ExpectDbfread(s, *ours, std::nullopt);
        }
    }

    // --- the writers ----------------------------------------------------------------------

    // One kill of kill_writer: after a random delay timed on its writes (crashAfter 0), or
    // right after its crashAfter-th file call. Returns how many of its writes were
    // acknowledged.
    int WriterTrial(const QString& label, quint64 seed, qint64 first, int crashAfter,
                    const QString& only = {}) {
        QStringList args{QStringLiteral(KILL_WRITER), data, QString::number(seed),
                         QString::number(first), QString::number(crashAfter)};
        if (!only.isEmpty()) args << only;
        SCOPED_TRACE((label + QStringLiteral(": ") + args.join(u' ')).toStdString());
        Child writer(args);
        EXPECT_TRUE(writer.Started());
        if (!writer.Started()) return 0;

        std::optional<Flight> pending;
        int acks = 0;
        Clock::time_point began;
        const auto take = [&](const QByteArray& line) {
            const QList<QByteArray> w = line.split(' ');
            if (w.size() == 4 && w[0] == "W") {
                const qint64 seq = w[1].toLongLong();
                const QString kindName = QString::fromLatin1(w[2]);
                const QString table = kindName.endsWith(u"-t") ? t.name : m.name;
                pending = Flight{kindName, table, w[3].toLongLong(), RowOf(table, seq),
                                 QStringLiteral("write %1, %2").arg(seq).arg(kindName)};
                began = Clock::now();
            } else if (w.size() == 2 && w[0] == "A" && pending) {
                model[pending->table][pending->code] = pending->after;
                ++stats.acknowledged[pending->kind];
                ++acks;
                writeMs =
                    0.9 * writeMs +
                    0.1 * std::chrono::duration<double, std::milli>(Clock::now() - began).count();
                pending.reset();
            } else {
                ADD_FAILURE() << "kill_writer said: " << line.toStdString();
            }
        };
        const auto deadline = Clock::now() + 30s;
        if (crashAfter == 0) {
            // From the start of a random write, up to half as long again as a write takes.
            const int wanted = random.bounded(0, 5);
            while (acks < wanted || !pending) {
                const std::optional<QByteArray> line = writer.ReadLine(deadline);
                if (!line) break;
                take(*line);
            }
            std::this_thread::sleep_for(
                std::chrono::microseconds(random.bounded(0, int(1500 * writeMs) + 1)));
            writer.Kill();
        }
        while (const std::optional<QByteArray> line = writer.ReadLine(deadline)) take(*line);
        writer.Kill();  // in case it outlived the deadline
        const int status = writer.Reap();
        EXPECT_TRUE(Killed(status))
            << "kill_writer ended with " << Describe(status) << " (its error is above)";
        if (Killed(status)) Verify(data, {&t, &m}, pending);
        return acks;
    }

    struct SetWrite {
        qint64 code;
        QString field, typed;
        QStringList after;  // the main row it leaves
    };

    SetWrite NextSet() {
        const qint64 code = random.bounded(1, 4);
        const qint64 seq = setSeq++;
        QStringList after = model[main.name][code];
        if (random.bounded(2)) {
            const QString typed = QStringLiteral("%1.%2")
                                      .arg(1 + seq % 299)
                                      .arg(seq / 299 % 100, 2, 10, QLatin1Char('0'));
            after[1] = RealText(typed);
            return {code, QStringLiteral("ves"), typed, after};
        }
        after[2] = TextOf(seq);
        return {code, QStringLiteral("imya"), after[2], after};
    }

    enum class SetKill { None, ByDelay, OnFirstChange };

    // Runs one `velmora-cli set`, killed as asked; returns whether it was killed before it
    // ended. A set that ended must have written its value.
    bool RunSet(const SetWrite& w, SetKill how) {
        const QString file = main.Path();
        struct stat before {};
        ::stat(file.toLocal8Bit().constData(), &before);
        const auto start = Clock::now();
        Child cli({QStringLiteral(VELMORA_CLI), QStringLiteral("set"), kind,
                   QString::number(w.code), w.field, w.typed});
        EXPECT_TRUE(cli.Started());
        if (how == SetKill::ByDelay) {
            std::this_thread::sleep_for(
                std::chrono::microseconds(random.bounded(0, int(1100 * setMs) + 1)));
        } else if (how == SetKill::OnFirstChange) {
            // Soon after its first write to the table, while it may still be writing or syncing.
            for (struct stat now{}; !cli.Ended() && Clock::now() - start < 30s;
                 std::this_thread::sleep_for(200us)) {
                if (::stat(file.toLocal8Bit().constData(), &now) == 0 &&
                    (now.st_mtim.tv_nsec != before.st_mtim.tv_nsec ||
                     now.st_mtim.tv_sec != before.st_mtim.tv_sec || now.st_size != before.st_size))
                    break;
            }
            std::this_thread::sleep_for(std::chrono::microseconds(random.bounded(0, 2000)));
        }
        if (how != SetKill::None) cli.Kill();
        const QByteArray out = cli.ReadRest(Clock::now() + 30s);
        const int status = cli.Reap();
        if (Killed(status)) return true;
        const QJsonObject o = QJsonDocument::fromJson(out).object();
        EXPECT_EQ(Describe(status), "exit 0") << out.toStdString();
        EXPECT_EQ(o.value(QStringLiteral("outcome")).toString(), QStringLiteral("written"))
            << out.toStdString();
        // set reports the value as the row holds it afterwards: the typed number as read back.
        const QString reported = o.value(QStringLiteral("value")).toString();
        if (w.field == QStringLiteral("ves"))
            EXPECT_EQ(RealText(QString(reported).replace(u',', u'.')), RealText(w.typed));
        else
            EXPECT_EQ(reported, w.typed);
        if (how == SetKill::None)
            setMs = 0.8 * setMs +
                    0.2 * std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        model[main.name][w.code] = w.after;
        ++stats.acknowledged[QStringLiteral("set")];
        return false;
    }

    // --- the journal of `velmora-cli set` ---------------------------------------------------

    struct JournalEntry {
        qint64 code;
        QString field, value;  // the value as typed
    };
    std::vector<JournalEntry> journalled;  // the values the journal must show, in order

    static QString Comparable(const QString& field, const QString& value) {
        return field == QStringLiteral("ves") ? RealText(value) : value;
    }

    // Whether journal.dbf holds a record beyond its header count (a writer killed between
    // writing the record and counting it).
    bool JournalUncounted() const {
        QFile file(kind + QStringLiteral("/journal.dbf"));
        if (!file.open(QIODevice::ReadOnly)) return false;
        const QByteArray h = file.read(12);
        if (h.size() < 12) return false;
        const auto le = [&](int at, int n) {
            qint64 v = 0;
            for (int i = n - 1; i >= 0; --i) v = v * 256 + quint8(h[at + i]);
            return v;
        };
        return file.size() > le(8, 2) + le(4, 4) * le(10, 2) + 1;
    }

    // Every acknowledged value has its row, in the order written; a value that landed while
    // its writer was killed has its row too (the journal's last); rows of values that did not
    // land may stand between them.
    void ExpectJournal(const std::optional<JournalEntry>& landed) {
        std::vector<std::vector<QVariant>> rows;
        if (QFile::exists(kind + QStringLiteral("/journal.dbf"))) {
            try {
                rows = FolderSession::For(kind)->Query(QStringLiteral("select number, field, newvalue from journal")).rows;
            } catch (const EngineError& e) {
                Damaged() << "journal does not read in our engine: " << e.message().toStdString();
                return;
            }
        }
        const auto same = [](const std::vector<QVariant>& row, const JournalEntry& e) {
            return row[0].toLongLong() == e.code && row[1].toString() == e.field &&
                   Comparable(e.field, row[2].toString()) == Comparable(e.field, e.value);
        };
        size_t next = 0;
        for (const auto& row : rows)
            if (next < journalled.size() && same(row, journalled[next])) ++next;
        if (next < journalled.size())
            Damaged() << "the journal lacks the row of acknowledged set " << journalled[next].code << " "
                      << journalled[next].field.toStdString() << " «" << journalled[next].value.toStdString() << "»";
        if (landed) {
            if (rows.empty() || !same(rows.back(), *landed))
                Damaged() << "set " << landed->code << " " << landed->field.toStdString() << " «"
                          << landed->value.toStdString() << "» reached the row without its journal row";
            journalled.push_back(*landed);
        }
    }

    // A few values committed by `velmora-cli set`, the last one killed.
    void SetTrial(int trial) {
        SCOPED_TRACE(
            QStringLiteral("trial %1: velmora-cli set on %2").arg(trial).arg(kind).toStdString());
        ++stats.sets;
        const int complete =
            stats.acknowledged.count(QStringLiteral("set")) ? random.bounded(0, 3) : 1;
        for (int i = 0; i < complete; ++i) {
            const SetWrite w = NextSet();
            RunSet(w, SetKill::None);
            journalled.push_back({w.code, w.field, w.typed});
        }
        const SetWrite last = NextSet();
        const QStringList before = model[main.name][last.code];
        std::optional<Flight> flight;
        const bool killed = RunSet(last, random.bounded(2) ? SetKill::ByDelay : SetKill::OnFirstChange);
        if (killed)
            flight =
                Flight{QStringLiteral("set"), main.name, last.code, last.after,
                       QStringLiteral("set %1 %2 «%3»").arg(last.code).arg(last.field, last.typed)};
        else
            journalled.push_back({last.code, last.field, last.typed});
        const bool uncounted = JournalUncounted();
        Verify(kind, {&main}, flight, uncounted ? QStringLiteral("journal") : QString());
        std::optional<JournalEntry> landed;
        if (killed && before != last.after && model[main.name][last.code] == last.after)
            landed = JournalEntry{last.code, last.field, last.typed};
        ExpectJournal(landed);
        if (uncounted) {
            // The next write takes the uncounted record away, even one that changes no row.
            FolderSession::For(kind)->Execute(QStringLiteral("delete from journal where number = -1"));
            ExpectCheck(kind);
        }
    }
};

TEST_F(KillTest, RandomKillsLoseNoAcknowledgedWriteAndTearNoValue) {
    const int trials = qEnvironmentVariableIsSet("VELMORA_KILL_TRIALS")
                           ? qEnvironmentVariableIntValue("VELMORA_KILL_TRIALS")
                           : 100;
    const quint32 seed = qEnvironmentVariableIsSet("VELMORA_KILL_SEED")
                             ? qEnvironmentVariable("VELMORA_KILL_SEED").toUInt()
                             : QRandomGenerator::global()->generate();
    random.seed(seed);
    std::printf("kill test: VELMORA_KILL_TRIALS=%d VELMORA_KILL_SEED=%u%s\n", trials, seed,
                dbfread ? "" : " (dbfread is missing: tables are not read by it)");
    const auto start = Clock::now();
    int ran = 0, damaged = 0;
    for (; ran < trials; ++ran) {
        const int problemsBefore = Problems();
        const int dice = random.bounded(100);
        if (dice < 25) {
            SetTrial(ran);
        } else {
            const bool byDelay = dice < 62;
            ++(byDelay ? stats.byDelay : stats.atFileCall);
            WriterTrial(QStringLiteral("trial %1").arg(ran), random.generate64(),
                        qint64(ran + 1) * 100000, byDelay ? 0 : random.bounded(1, 41));
        }
        damaged += Problems() != problemsBefore;
    }
    // Both folders once more, whatever the last trial touched.
    Verify(data, {&t, &m}, std::nullopt);
    Verify(kind, {&main}, std::nullopt);

    int acknowledged = 0;
    QStringList kinds, flights;
    for (const auto& [name, count] : stats.acknowledged) {
        acknowledged += count;
        kinds << QStringLiteral("%1 %2").arg(name).arg(count);
    }
    for (const auto& [name, count] : stats.inFlight)
        flights
            << QStringLiteral("%1 %2 (%3 written)").arg(name).arg(count).arg(stats.landed[name]);
    std::printf(
        "kill test: %d kills (%d after a delay, %d at a file call, %d of velmora-cli set), %d of "
        "them with "
        "damage, in %.1f s\n  acknowledged writes: %d (%s)\n  killed in flight: %s\n"
        "  uncounted records taken away: %d\n",
        ran, stats.byDelay, stats.atFileCall, stats.sets, damaged,
        std::chrono::duration<double>(Clock::now() - start).count(), acknowledged,
        kinds.join(QStringLiteral(", ")).toUtf8().constData(),
        flights.join(QStringLiteral(", ")).toUtf8().constData(), stats.uncounted);
    if (stats.damages > kDamagesShown)
        ADD_FAILURE() << stats.damages - kDamagesShown << " more damages, not shown";
    if (!dbfread)
        GTEST_SKIP()
            << "/usr/bin/python3 with python3-dbfread is not available: check 3 was not made";
}

// Each write kind killed after its first file call, its second, ... until one completes
// before its kill: every state a kill can leave behind, on a fresh folder each time.
TEST_F(KillTest, EveryFileCallOfAWriteIsASafePlaceToDie) {
    struct Case {
        const char* kind;
        qint64 seq;  // the write's number, which chooses its values
    };
    const Case cases[] = {
        {kInsertT, 1006}, {kUpdateT, 1006}, {kInsertM, 1006},  // a memo of 4000 characters
        {kInsertM, 1008},                                      // an empty memo
        {kInsertM, 1015},                                      // 70000 characters
        {kUpdateM, 1006}, {kUpdateM, 1011},  // 57 characters: with its 8-byte header just past one
                                             // block
    };
    for (const Case& c : cases) {
        const QString kindName = QLatin1String(c.kind);
        const int problemsBefore = Problems();
        int crashAfter = 1;
        for (; crashAfter <= 40; ++crashAfter) {
            MakeDataFolder(
                dir.filePath(QStringLiteral("%1-%2-%3").arg(kindName).arg(c.seq).arg(crashAfter)));
            const int acks = WriterTrial(
                QStringLiteral("%1 killed at file call %2").arg(kindName).arg(crashAfter), 1, c.seq,
                crashAfter, kindName);
            if (acks > 0 || Problems() != problemsBefore) break;
        }
        if (Problems() != problemsBefore)
            std::printf("%s of write %lld: damaged when killed at file call %d\n", c.kind,
                        static_cast<long long>(c.seq), crashAfter);
        else if (crashAfter > 40)
            ADD_FAILURE() << c.kind << " did not complete within 40 file calls";
        else
            std::printf("%s of write %lld: killed after each of its %d file calls\n", c.kind,
                        static_cast<long long>(c.seq), crashAfter - 1);
    }
    if (!dbfread)
        GTEST_SKIP()
            << "/usr/bin/python3 with python3-dbfread is not available: check 3 was not made";
}

}  // namespace
