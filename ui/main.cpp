#include "ui/Application.h"
#include "ui/GuardedApplication.h"

int main(int argc, char** argv) {
    kovarin::TGuardedApplication app(argc, argv);
    kovarin::TMessageBoxSink errorBox;
    app.SetErrorSink(&errorBox);
    return kovarin::RunProgram(app);
}
