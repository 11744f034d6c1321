// The editor's entry point.
#include "App.h"

wxIMPLEMENT_APP_NO_MAIN(CZelvaneApp);

int main(int argc, char** argv) { return wxEntry(argc, argv); }
