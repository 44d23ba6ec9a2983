#include <cstdio>

#include "core/app_state.h"
#include "core/startup.h"

namespace {

void GuiNotBuilt(pelorus::AppState&) {
    std::fputs("pelorus: the graphical interface is not built yet; use -b for batch mode\n",
               stderr);
}

}  // namespace

int main(int argc, char** argv) {
    static pelorus::AppState state;
    pelorus::RunApplication(state, argc, argv, GuiNotBuilt);
}
