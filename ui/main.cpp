#include "ui/Application.h"

#include <QApplication>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    return kovarin::RunProgram(app);
}
