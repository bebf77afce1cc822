#include "source/RecoveryCopy.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <cerrno>
#include <csignal>
#include <utility>

namespace tw {

namespace {

constexpr const char* kTextSuffix = ".unsaved";
constexpr const char* kNameSuffix = ".name";

bool Write(const QString& path, const QByteArray& bytes) {
  QSaveFile file(path);
  return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit();
}

QString NameOf(const QString& textPath) {
  return textPath.chopped(static_cast<qsizetype>(std::char_traits<char>::length(kTextSuffix))) +
         QLatin1String(kNameSuffix);
}

// A process that has exited stays in the process table until its parent waits for it: a zombie
// (or a dead one being taken away) runs no more.
bool Runs(qint64 pid) {
  if (pid <= 0 || (::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH)) return false;
  QFile status(QStringLiteral("/proc/%1/status").arg(pid));
  if (!status.open(QIODevice::ReadOnly)) return true;
  for (const QByteArray& line : status.readAll().split('\n')) {
    if (!line.startsWith("State:")) continue;
    const QByteArray state = line.mid(6).trimmed();
    return !state.startsWith('Z') && !state.startsWith('X');
  }
  return true;
}

}  // namespace

RecoveryCopy::RecoveryCopy(QString folder, std::function<std::optional<Copy>()> unsaved,
                           int delayMs)
    : folder_(std::move(folder)), unsaved_(std::move(unsaved)) {
  timer_.setSingleShot(true);
  timer_.setInterval(delayMs);
  QObject::connect(&timer_, &QTimer::timeout, [this] { Update(); });
}

QString RecoveryCopy::DefaultFolder() {
  QString state = qEnvironmentVariable("XDG_STATE_HOME");
  // The base directory specification asks for an absolute path and ignores anything else.
  if (state.isEmpty() || QDir::isRelativePath(state))
    state = QDir::homePath() + QStringLiteral("/.local/state");
  return state + QStringLiteral("/tapewright");
}

QString RecoveryCopy::TextPath() const {
  return folder_ + QLatin1Char('/') + QString::number(QCoreApplication::applicationPid()) +
         QLatin1String(kTextSuffix);
}

void RecoveryCopy::Changed() {
  if (!timer_.isActive()) timer_.start();
}

void RecoveryCopy::Update() {
  timer_.stop();
  const std::optional<Copy> copy = unsaved_();
  if (!copy) {
    Discard();
    return;
  }
  // A copy that cannot be written costs nothing but the copy: the user is never bothered.
  QDir().mkpath(folder_);
  // The name first: a text without its name would be offered as a new document.
  Write(NameOf(TextPath()), copy->fileName.toUtf8());
  Write(TextPath(),
        QByteArray::fromRawData(copy->text.data(), static_cast<qsizetype>(copy->text.size())));
  written_ = true;
}

void RecoveryCopy::Discard() {
  timer_.stop();
  if (!written_) return;
  QFile::remove(TextPath());
  QFile::remove(NameOf(TextPath()));
  written_ = false;
}

std::optional<RecoveryCopy::LeftOver> RecoveryCopy::FindLeftOver() const {
  const QDir dir(folder_);
  const QFileInfoList copies = dir.entryInfoList({QStringLiteral("*") + QLatin1String(kTextSuffix)},
                                                 QDir::Files, QDir::Time);
  for (const QFileInfo& copy : copies) {
    bool number = false;
    const qint64 pid = copy.completeBaseName().toLongLong(&number);
    if (!number || Runs(pid)) continue;
    QFile text(copy.filePath());
    if (!text.open(QIODevice::ReadOnly)) continue;
    const QByteArray bytes = text.readAll();
    QFile name(NameOf(copy.filePath()));
    const QString fileName =
        name.open(QIODevice::ReadOnly) ? QString::fromUtf8(name.readAll()) : QString();
    return LeftOver{{bytes.toStdString(), fileName}, copy.filePath()};
  }
  return std::nullopt;
}

void RecoveryCopy::Forget(const LeftOver& left) {
  QFile::remove(left.path);
  QFile::remove(NameOf(left.path));
}

}  // namespace tw
