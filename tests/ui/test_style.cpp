// The program's style sheet colours every window. What the windows set in
// code (fonts, the look of a disabled panel) must still show under it.
#include <QApplication>
#include <QFileDialog>
#include <QFrame>
#include <QImage>
#include <QWidget>
#include <memory>
#include <vector>

#include "app/Unit_main.h"
#include "tests/support/AllWindows.h"
#include "tests/support/UiTest.h"

namespace vellumark::test {
namespace {

class Style : public UiTest {
protected:
    void SetUp() override
    {
        m_sheet = qApp->styleSheet();
        ASSERT_FALSE(m_sheet.isEmpty()) << "windows are tested under the program's style";
    }
    // Whatever a test did, the next one runs under the style again.
    void TearDown() override
    {
        qApp->setStyleSheet(m_sheet);
        UiTest::TearDown();
    }

    QString m_sheet;
};

struct ControlFont {
    QString control;
    QFont font;
};

// Every control's font once the window is shown, in a fixed order.
std::vector<ControlFont> fontsOf(QWidget* w)
{
    w->show();
    std::vector<ControlFont> out;
    for (QWidget* c : w->findChildren<QWidget*>())
        out.push_back({QString::fromLatin1(c->metaObject()->className()) + QLatin1Char(' ') + c->objectName(), c->font()});
    delete w;
    return out;
}

// The sheet sets no fonts: each control shows the same font with it as without it.
TEST_F(Style, EveryControlKeepsTheFontItsWindowSets)
{
    PeBuilder b;
    b.section(".text", 0x1000, 0x100, 0x400, 0x200);
    load(b);
    std::vector<WindowMaker> windows = allWindows(mem, sink);
    windows.push_back({"TFrm_main", [&] { return new TFrm_main(sink); }});
    for (const auto& [name, make] : windows) {
        SCOPED_TRACE(name);
        qApp->setStyleSheet(m_sheet);
        const std::vector<ControlFont> styled = fontsOf(make());
        qApp->setStyleSheet(QString());
        const std::vector<ControlFont> plain = fontsOf(make());
        ASSERT_EQ(styled.size(), plain.size());
        for (std::size_t i = 0; i < styled.size(); ++i)
            EXPECT_TRUE(styled[i].font == plain[i].font)
                << styled[i].control.toStdString() << ": " << styled[i].font.toString().toStdString() << " instead of "
                << plain[i].font.toString().toStdString();
    }
}

// A decoder dialog's panel is disabled so that nothing takes input, yet its
// marks must read as in an enabled list.
TEST_F(Style, DisabledDecoderPanelsLookEnabled)
{
    PeBuilder b;
    b.characteristics(0x2102).dllCharacteristics(0x8160).subsystem(2);
    load(b);
    for (const auto& [name, make] : allWindows(mem, sink)) {
        QWidget* w = make();
        auto* panel = w->findChild<QFrame*>(QStringLiteral("Panel1"));
        if (!panel || panel->isEnabled()) {
            delete w;
            continue;
        }
        SCOPED_TRACE(name);
        w->show();
        const QImage disabled = w->grab().toImage();
        panel->setEnabled(true);
        const QImage enabled = w->grab().toImage();
        EXPECT_TRUE(disabled == enabled);
        w->close();
    }
}

} // namespace
} // namespace vellumark::test
