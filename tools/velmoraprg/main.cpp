// velmora-prg: ".PRG" program files outside the program (see PrgTool.h).
#include <iostream>
#include <string>
#include <vector>

#include "PrgTool.h"

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    const int status = prgtool::Run(args, std::cout, std::cerr);
    std::cout.flush();
    if (!std::cout) {
        std::cerr << "velmora-prg: Fehler beim Schreiben der Ausgabe\n";
        return 2;
    }
    return status;
}
