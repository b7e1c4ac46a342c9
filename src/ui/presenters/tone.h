#pragma once

namespace tallyhive {

// The colour a piece of text takes for the state it shows. The style kit turns a tone into its colour.
enum class Tone {
    ink,        // the default text colour
    secondary,  // de-emphasised
    orange,     // messages and problems
    recRed,     // recording
};

}  // namespace tallyhive
