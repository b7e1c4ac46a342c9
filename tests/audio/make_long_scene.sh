#!/usr/bin/env bash
# Writes a long take into $1 with real writers: twelve minutes of speech that never repeats
# (espeak-ng reading sentences drawn with a fixed seed) in a room (sox), and what recorders whose
# clocks run at other speeds heard of it. Every file's place and clock are set here and written to
# $1/expected.txt as "NAME START_IN_SCENE_SECONDS" and "NAME.ppm PPM", so tests know the answers from
# how the files were made. Everything is 16 kHz mono, which keeps long files small.
set -euo pipefail
out=$1
mkdir -p "$out"
cd "$out"
tmp=work
mkdir -p "$tmp"
rate=16000

# speech NAME SEED MINUTES VOICE...: sentences of common words in turn by each voice, as $tmp/NAME.wav.
speech() {
  local name=$1 seed=$2 minutes=$3
  shift 3
  local voices=("$@") parts=() i=0
  # espeak-ng reads about 140 words a minute; each voice reads a stretch.
  python3 - "$seed" "$minutes" "${#voices[@]}" "$tmp/$name" <<'PY'
import random, sys
seed, minutes, voices, stem = int(sys.argv[1]), float(sys.argv[2]), int(sys.argv[3]), sys.argv[4]
words = """the a boat harbour light keeper storm island night lamp forty years nobody knows still come in
by its and asks camera truck stuck behind fish market again wide first two singles insert rope sound
speeding rolling marker action whenever you like gate moving scene thirteen dawn master wants out before
tide turns six told never left after then who has been lighting every morning rain wind cold coffee
tea bread table window door stairs garden river bridge road car train station ticket letter paper
pencil music song piano violin drum street city village mountain forest field farmer horse sheep dog
cat bird fox winter summer autumn spring yesterday tomorrow today quickly slowly quietly loudly
carefully happily angrily suddenly finally almost always sometimes often seldom red green blue yellow
black white grey brown orange purple small large tall short heavy light bright dark warm cool old new
young early late near far open closed full empty rich poor strong weak soft hard""".split()
rng = random.Random(seed)
total = int(minutes * 140)
per = total // voices + 1
for v in range(voices):
    sentences, n = [], 0
    while n < per:
        k = rng.randint(4, 14)
        sentence = " ".join(rng.choice(words) for _ in range(k))
        sentences.append(sentence[0].upper() + sentence[1:] + rng.choice([".", ".", ",", "?", "!", ";"]))
        n += k
    open(f"{stem}.{v}.txt", "w").write(" ".join(sentences) + "\n")
PY
  for voice in "${voices[@]}"; do
    espeak-ng -v "$voice" -s $((140 + 7 * i)) -w "$tmp/$name.$i.raw.wav" -f "$tmp/$name.$i.txt"
    sox "$tmp/$name.$i.raw.wav" -r $rate -c 1 -b 32 -e floating-point "$tmp/$name.$i.wav" vol 0.7
    parts+=("$tmp/$name.$i.wav")
    i=$((i + 1))
  done
  sox "${parts[@]}" "$tmp/$name.speech.wav"
  local length
  length=$(soxi -D "$tmp/$name.speech.wav")
  sox -n -r $rate -c 1 -b 32 -e floating-point "$tmp/$name.rumble.wav" synth "$length" brownnoise vol 0.02
  sox -n -r $rate -c 1 -b 32 -e floating-point "$tmp/$name.hiss.wav" synth "$length" pinknoise vol 0.005
  sox -m -v 1 "$tmp/$name.speech.wav" -v 1 "$tmp/$name.rumble.wav" -v 1 "$tmp/$name.hiss.wav" -b 32 -e floating-point "$tmp/$name.wav"
}
# The two takes, and below the recorders, are written side by side: each waits only for its own.
speech scene 1207 13 en en+f3 en+m3 en-us en+f2 en+m7 &
scene=$!
speech elsewhere 4410 10 en+f4 en+m2 en-us en+f3 &
elsewhere=$!
wait $scene

# heard NAME START LENGTH PPM SNR_DB: the scene from START for LENGTH seconds of its time, by a
# recorder whose clock runs PPM millionths fast (it records 1 + PPM/1e6 seconds of the scene in each
# of its seconds), with its own noise SNR_DB under the sound, as NAME.WAV.
heard() {
  local name=$1 start=$2 len=$3 ppm=$4 snr=$5
  sox "$tmp/scene.wav" "$tmp/$name.clean.wav" trim "$start" "$len" speed "$(python3 -c "print(1 + $ppm / 1e6)")" rate -v $rate
  local rms noise
  rms=$(sox "$tmp/$name.clean.wav" -n stat 2>&1 | awk '/RMS +amplitude/ {print $3}')
  # White noise from sox at volume v has an RMS of v/sqrt(3).
  noise=$(python3 -c "print($rms * 3 ** 0.5 / 10 ** ($snr / 20))")
  sox -n -r $rate -c 1 -b 32 -e floating-point "$tmp/$name.noise.wav" synth "$(soxi -D "$tmp/$name.clean.wav")" whitenoise vol "$noise"
  sox -m "$tmp/$name.clean.wav" "$tmp/$name.noise.wav" -b 16 "$name.WAV"
  printf '%s %s\n%s.ppm %s\n' "$name" "$start" "$name" "$ppm" >"$tmp/$name.expected"
}

heard LONG 0 740 0 20 &
long=$!
heard FAST 37.25 640 300 10 &
fast=$!
heard SLOW 81.5 560 -150 10 &
slow=$!
wait $long
wait $fast
wait $slow
cat "$tmp/LONG.expected" "$tmp/FAST.expected" "$tmp/SLOW.expected" >expected.txt
# Another day's take: as long, as wordy, and nothing of it was heard in the scene.
wait $elsewhere
sox "$tmp/elsewhere.wav" -b 16 ELSEWHERE.WAV trim 0 600
rm -rf "$tmp"
