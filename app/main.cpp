#include "app/Application.h"
#include "widgets/QtMessageSink.h"
#include "app/Unit_main.h"

int main(int argc, char** argv)
{
    vellumark::QtMessageSink sink;
    vellumark::Application app(argc, argv, sink);
    app.applyStyle();
    vellumark::TFrm_main main(sink);
    main.show();
    return app.exec();
}
