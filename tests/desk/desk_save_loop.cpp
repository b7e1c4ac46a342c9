// Saves two logs of one session over the same file, again and again, through the desk model's own
// save, until it is killed. The save crash test kills it at random moments.

#include <QCoreApplication>

#include <cstdio>

#include "desk/desk_model.h"
#include "live/master_clock.h"
#include "media/media_reader.h"
#include "scripted_ports.h"
#include "support/desk_stand_ins.h"
#include "support/recording_phone_link.h"

int main(int argc, char** argv) {
    using namespace tallyhive;
    if (argc != 4) {
        std::fprintf(stderr, "usage: desk_save_loop TARGET LOG_A LOG_B\n");
        return 2;
    }
    QCoreApplication app(argc, argv);
    const std::filesystem::path target = argv[1];
    ScriptedPorts portsA, portsB;
    RecordingPhoneLink phonesA, phonesB;
    StillClock time;
    MasterClock clock(time);
    DeskModel a(portsA, phonesA, clock, &MediaReader::scan), b(portsB, phonesB, clock, &MediaReader::scan);
    a.open({argv[2]});
    b.open({argv[3]});
    if (!a.doc() || !b.doc() || a.isLive() || b.isLive()) return 3;
    // Tell the test that the saving starts now, so that its kills land within the loop.
    std::fputs("saving\n", stdout);
    std::fflush(stdout);
    for (;;) {
        portsA.saveAnswers.push_back(target);
        a.saveLog();
        portsB.saveAnswers.push_back(target);
        b.saveLog();
        if (a.message() || b.message()) return 4;
        portsA.questions.clear();
        portsB.questions.clear();
    }
}
