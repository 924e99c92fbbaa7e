// Whatever the user does, the opened file is only read.
#include <QAction>
#include <QComboBox>
#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QTreeView>
#include <memory>
#include <set>

#include "app/Unit_main.h"
#include "tests/support/TestData.h"
#include "tests/support/UiTest.h"

namespace vellumark::test {
namespace {

// Copies two sample binaries into a temporary folder, opens each through the main window, drives
// every window this brings up and then checks that neither the bytes nor the modification time
// changed. The test takes the digest and time first, lets pressEverything work through the views,
// and compares only after the main window is gone, so that a write made while closing is caught
// too.
class FileUntouched : public UiTest {};

// The whole file is hashed in one go; a file that can't be opened fails the test through
// EXPECT_TRUE.
QByteArray digestOf(const QString& path)
{
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}

// Presses every button of every window once, picks every module, opens every
// section's dialog, and does the same for the windows that opens, a few rounds deep.
void pressEverything()
{
    // Shared by buttons, combo boxes and lists over all rounds, so nothing is driven twice when a
    // later round meets it again.
    std::set<QObject*> pressed;
    // Windows opened in one round are picked up by a later one, since the list of top-level
    // widgets is fetched anew each time.
    for (int round = 0; round < 4; ++round) {
        for (QWidget* top : QApplication::topLevelWidgets()) {
            if (!top->isVisible() || qobject_cast<TFrm_main*>(top))
                continue;
            for (auto* b : top->findChildren<QAbstractButton*>()) {
                // The button is recorded before isEnabled is asked, so one that is disabled now
                // isn't tried again in a later round.
                if (pressed.insert(b).second && b->isEnabled())
                    b->click();
            }
            for (auto* combo : top->findChildren<QComboBox*>()) {
                if (!pressed.insert(combo).second)
                    continue;
                for (int i = 0; i < combo->count(); ++i)
                    emit combo->activated(i);
            }
            for (auto* list : top->findChildren<QTreeView*>()) {
                auto* chara = top->findChild<QAction*>(QStringLiteral("attribute1"));
                // A list without the action isn't recorded, because the first condition already
                // skips it.
                if (!chara || !pressed.insert(list).second)
                    continue;
                for (int i = 0; i < list->model()->rowCount(); ++i) {
                    // The row is made current before the trigger so that the action has a section
                    // to work on.
                    list->setCurrentIndex(list->model()->index(i, 0));
                    chara->trigger();
                }
            }
        }
    }
}

TEST_F(FileUntouched, EveryWindowAndButtonOverARealBinary)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const char* name : {"hello32.exe", "hello64.dll"}) {
        SCOPED_TRACE(name);
        const QString path = dir.filePath(QString::fromLatin1(name));
        ASSERT_TRUE(QFile::copy(QString::fromStdString(testDataPath(name)), path));
        // With write permission granted, a stray write would go through and show in the digest
        // instead of being refused.
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
        const QByteArray before = digestOf(path);
        const QDateTime modified = QFileInfo(path).lastModified();

        auto main = std::make_unique<TFrm_main>(sink);
        main->show();
        // Set before the click, so that the open button gets this path at once and no real dialog
        // waits for a user.
        main->runOpenDialog = [path](QFileDialog&) { return std::optional<QString>(path); };
        QTest::mouseClick(main->SpeedButton1, Qt::LeftButton);
        for (QPushButton* b : {main->Btn_DOS, main->Btn_PE, main->Btn_SECTION, main->Btn_DIRCTORY, main->Btn_Addr})
            b->click();
        pressEverything();
        // Guards against an empty success: if the presses opened hardly any windows, the
        // comparison below would prove little.
        EXPECT_GT(QApplication::topLevelWidgets().size(), 10);
        // As the user ends the program: closing the main window ends every view.
        main->close();
        main.reset();
        // Runs the pending deleteLater calls now, so that destructors have finished before the
        // file is compared.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

        EXPECT_EQ(digestOf(path), before);
        // Catches a rewrite with identical bytes, which the digest can't see.
        EXPECT_EQ(QFileInfo(path).lastModified(), modified);
        sink.clear();
    }
}

} // namespace
} // namespace vellumark::test
