/*
 * Builds the sidecar text in memory by joining fixed XML around one value worked out from the clip
 * number, so two results can differ only in their starting timecode.
 */
#pragma once

#include <cstdio>
#include <string>

namespace tallyhive::testing {

// The XML a Sony camera writes beside clip `n`: 25p, 1500 frames, its own timecode start.
inline std::string sonySidecar(int n) {
    // Four two-digit fields and the terminating null fill the nine bytes exactly. Only the second
    // field follows n, and the remainder keeps it to two digits for n from 0 up: 7 gives 00074110,
    // while 61 gives 00014110, the same as 1.
    char ltc[9];
    std::snprintf(ltc, sizeof ltc, "%02d%02d%02d%02d", 0, n % 60, 41, 10);
    return std::string(R"(<?xml version="1.0" encoding="UTF-8"?>)"
                       R"(<NonRealTimeMeta xmlns="urn:schemas-professionalDisc:nonRealTimeMeta:ver.2.20">)"
                       R"(<Duration value="1500"/><LtcChangeTable tcFps="25" halfStep="false">)"
                       R"(<LtcChange frameCount="0" value=")") +
           ltc +
           R"(" status="increment"/></LtcChangeTable><CreationDate value="2024-05-12T10:15:30+02:00"/>)"
           R"(<VideoFormat><VideoFrame videoCodec="AVC_3840_2160_HP@L51" captureFps="25p" formatFps="25p"/>)"
           R"(<VideoLayout pixel="3840" numOfVerticalLine="2160" aspectRatio="16:9"/></VideoFormat>)"
           R"(<AudioFormat numOfChannel="4"/><Device manufacturer="Sony" modelName="ILCE-7SM3" serialNo="3456789"/>)"
           R"(</NonRealTimeMeta>)";
}

}  // namespace tallyhive::testing
