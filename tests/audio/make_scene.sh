#!/usr/bin/env bash
# Writes a scene of speech in a room and what several cameras and recorders heard of it, into $1,
# with real writers: espeak-ng speaks, sox makes the room and mixes, ffmpeg encodes. Every file's
# place in the scene is set here and written to $1/expected.txt as "NAME START_IN_SCENE_SECONDS", so
# tests know the answers from how the files were made. $2 (default 1) repeats the scene's speech
# that many times, for long material in benchmarks.
set -euo pipefail
out=$1
repeat=${2:-1}
mkdir -p "$out"
cd "$out"
tmp=work
mkdir -p "$tmp"

say() {  # say NAME VOICE WORDS...
  local name=$1 voice=$2
  shift 2
  espeak-ng -v "$voice" -s 160 -w "$tmp/$name.raw.wav" "$*"
  sox "$tmp/$name.raw.wav" -r 48000 -c 1 -b 32 -e floating-point "$tmp/$name.wav"
}
say s1 en "Scene twelve, take three. Quiet on set, please, we are rolling."
say s2 en+f3 "I told you the lighthouse keeper never left the island after the storm."
say s3 en+m3 "Then who has been lighting the lamp every night for forty years?"
say s4 en-us "Nobody knows. The boats still come in by its light, and nobody asks."
say s5 en+f2 "Cut. That was lovely, let us go again from the top of the page."
say s6 en+m7 "Check the gate. Moving on to scene thirteen, the harbour at dawn."
say s7 en+f3 "The harbour master wants the boats out before the tide turns at six."
say s8 en+m3 "Tell him the camera truck is stuck behind the fish market again."
say s9 en-us "We will shoot the wide first, then the two singles, then the insert of the rope."
say s10 en+f2 "Sound is speeding. Camera is rolling. Marker, and action whenever you like."
say other en+f4 "A different day, a different room: nothing here was ever said in the scene."
say bell en+m2 "Ding dong, the kettle has boiled, ding dong."

pause() { sox -n -r 48000 -c 1 -b 32 -e floating-point "$tmp/pause$1.wav" trim 0 "$1"; }
for p in 0.7 1.3 2.1 0.4 3.2 1.8; do pause $p; done
# The speech, then a chime played four times over (the loop), then more speech.
period=$(python3 -c "import subprocess;print(round(float(subprocess.check_output(['soxi','-D','$tmp/bell.wav']))+0.5,6))")
sox "$tmp/bell.wav" "$tmp/bellpad.wav" pad 0 0.5
parts=()
for ((r = 0; r < repeat; r++)); do
  parts+=("$tmp/pause1.3.wav" "$tmp/s1.wav" "$tmp/pause0.7.wav" "$tmp/s2.wav" "$tmp/pause2.1.wav" "$tmp/s3.wav"
          "$tmp/pause0.4.wav" "$tmp/s4.wav" "$tmp/pause3.2.wav"
          "$tmp/bellpad.wav" "$tmp/bellpad.wav" "$tmp/bellpad.wav" "$tmp/bellpad.wav"
          "$tmp/pause1.8.wav" "$tmp/s5.wav" "$tmp/pause1.3.wav" "$tmp/s6.wav" "$tmp/pause0.7.wav"
          "$tmp/s7.wav" "$tmp/pause2.1.wav" "$tmp/s8.wav" "$tmp/pause0.4.wav" "$tmp/s9.wav" "$tmp/pause1.3.wav"
          "$tmp/s10.wav" "$tmp/pause1.8.wav")
done
sox "${parts[@]}" "$tmp/speech.wav"
length=$(soxi -D "$tmp/speech.wav")
# The room: a low rumble and hiss under the speech, the same for everyone in it.
sox -n -r 48000 -c 1 -b 32 -e floating-point "$tmp/room.wav" synth "$length" brownnoise vol 0.02 : synth "$length" pinknoise vol 0.005
sox -m "$tmp/speech.wav" "$tmp/room.wav" -b 32 -e floating-point scene.wav
printf 'scene.wav 0\n' >expected.txt
bell_at=$(python3 - "$tmp" <<'PY'
import subprocess, sys
d = lambda n: float(subprocess.check_output(['soxi', '-D', f'{sys.argv[1]}/{n}.wav']))
print(round(1.3 + d('s1') + 0.7 + d('s2') + 2.1 + d('s3') + 0.4 + d('s4') + 3.2, 6))
PY
)

# heard NAME START LENGTH GAIN SNR_DB: the scene from START for LENGTH seconds at GAIN, with the
# camera's own noise SNR_DB under its sound (none when SNR_DB is "-"), as $tmp/NAME.wav at 48 kHz.
heard() {
  local name=$1 start=$2 len=$3 gain=$4 snr=$5
  sox scene.wav "$tmp/$name.clean.wav" trim "$start" "$len" vol "$gain"
  if [[ $snr == - ]]; then
    cp "$tmp/$name.clean.wav" "$tmp/$name.wav"
  else
    local rms noise
    rms=$(sox "$tmp/$name.clean.wav" -n stat 2>&1 | awk '/RMS +amplitude/ {print $3}')
    # White noise from sox at volume v has an RMS of v/sqrt(3).
    noise=$(python3 -c "print($rms * 3 ** 0.5 / 10 ** ($snr / 20))")
    sox -n -r 48000 -c 1 -b 32 -e floating-point "$tmp/$name.noise.wav" synth "$len" whitenoise vol "$noise"
    sox -m "$tmp/$name.clean.wav" "$tmp/$name.noise.wav" -b 32 -e floating-point "$tmp/$name.wav"
  fi
  printf '%s %s\n' "$name" "$start" >>expected.txt
}

ff=(ffmpeg -hide_banner -loglevel error -nostdin -y)
video=(-f lavfi -i testsrc=size=160x120:rate=25)

total=$(python3 -c "print(round($length - 0.5, 3))")
heard A001 0 "$total" 1.0 20
"${ff[@]}" -i "$tmp/A001.wav" -c:a pcm_s24le A001.WAV
heard B0001 12.34 40 0.5 10
"${ff[@]}" "${video[@]}" -i "$tmp/B0001.wav" -map 0:v -map 1:a -shortest -c:v libx264 -pix_fmt yuv420p -c:a aac -b:a 128k -ac 2 B0001.MP4
heard C0001 30.007 25 2.0 0
"${ff[@]}" "${video[@]}" -i "$tmp/C0001.wav" -map 0:v -map 1:a -shortest -c:v libx264 -pix_fmt yuv420p -c:a pcm_s16le -ar 44100 C0001.MOV
heard D001 5.5 20 0.3 0
"${ff[@]}" -i "$tmp/D001.wav" -ar 44100 -c:a pcm_s16le D001.WAV
# A recording of the chime looping three times: it lies as well over the first three of the
# scene's four as over the last three.
sox "$tmp/bellpad.wav" "$tmp/bellpad.wav" "$tmp/bellpad.wav" "$tmp/LOOP.clean.wav"
sox -n -r 48000 -c 1 -b 32 -e floating-point "$tmp/LOOP.noise.wav" synth "$(soxi -D "$tmp/LOOP.clean.wav")" brownnoise vol 0.01
sox -m "$tmp/LOOP.clean.wav" "$tmp/LOOP.noise.wav" -b 16 LOOP.WAV
printf 'LOOP %s\n' "$bell_at" >>expected.txt
printf 'period %s\n' "$period" >>expected.txt
# A recorder whose clock runs a thousandth fast: it plays 1.001 s of the scene in each of its seconds.
heard DRIFT 2 85 1.0 20
sox "$tmp/DRIFT.wav" -r 48000 "$tmp/DRIFT.fast.wav" speed 1.001
"${ff[@]}" -i "$tmp/DRIFT.fast.wav" -c:a pcm_s16le DRIFT.WAV
# Sound from somewhere else: it overlaps nothing in the scene.
sox "$tmp/other.wav" "$tmp/pause2.1.wav" "$tmp/other.wav" "$tmp/OTHER.mix.wav"
sox -n -r 48000 -c 1 -b 32 -e floating-point "$tmp/OTHER.room.wav" synth "$(soxi -D "$tmp/OTHER.mix.wav")" brownnoise vol 0.02
sox -m "$tmp/OTHER.mix.wav" "$tmp/OTHER.room.wav" -b 16 OTHER.WAV
# A camera with no sound at all, and one that recorded silence.
"${ff[@]}" -f lavfi -i testsrc=size=160x120:rate=25:duration=4 -c:v libx264 -pix_fmt yuv420p MUTE.MP4
sox -n -r 48000 -c 2 -b 16 SILENT.WAV trim 0 8
# What no scene sounds like: a channel of DC and one of full-scale noise.
"${ff[@]}" -f lavfi -i "aevalsrc=0.7:s=48000:d=10" -c:a pcm_s16le DC.WAV
"${ff[@]}" -f lavfi -i "anoisesrc=a=1:c=white:r=48000:d=10:seed=7" -c:a pcm_s16le ROAR.WAV
# Damaged files: a movie cut off a third of the way in, and bytes that are no movie at all.
head -c "$(( $(stat -c %s B0001.MP4) / 3 ))" B0001.MP4 >CUT.MP4
python3 -c "import random,sys; random.seed(5); sys.stdout.buffer.write(bytes(random.randrange(256) for _ in range(50000)))" >JUNK.MOV
rm -rf "$tmp"
