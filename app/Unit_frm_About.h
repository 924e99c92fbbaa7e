#pragma once

#include <QUrl>
#include <functional>

#include "widgets/FormWindow.h"

class QFrame;
class QLabel;

namespace vellumark {

class TFrm_About : public FormWindow {
    Q_OBJECT
public:
    explicit TFrm_About(MessageSink& sink);

    void Label3Click();
    // Opens a web address in the default browser; replaced in tests.
    std::function<void(const QUrl&)> openUrl;

    QFrame* Panel1;
    QLabel* Label1;
    QLabel* Label2;
    QLabel* Label3;
    QLabel* Label4;
    QLabel* Image1;
    QLabel* Image2;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

} // namespace vellumark
