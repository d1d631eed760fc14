#!/usr/bin/env bash
# Writes the WirebenchCL script that builds the benchmark patch through the editing verbs: 16 voices
# of Oscillator (saw) -> SV Filter (low pass, cutoff moved by an ADSR) -> VCA (moved by an ADSR),
# gated by one slow pulse and summed into one VCA, rendered for 60 s at 48 kHz into $1.
set -euo pipefail
out=${1:?usage: synth_voices_script.sh <output.wav>}
echo "--new"
echo "--add-module Oscillator --as gate"
echo "--set-pin \$gate:Pitch -3"
echo "--set-pin \$gate:Waveform 4"
echo "--add-module VCA --as mix"
for v in $(seq 1 16); do
  pitch=$(awk "BEGIN { printf \"%g\", 3 + ($v - 1) * 0.25 }")
  echo "--add-module Oscillator --as osc$v"
  echo "--set-pin \$osc$v:Pitch $pitch"
  echo "--add-module ADSR --as fenv$v"
  echo "--set-pin \$fenv$v:Decay 3"
  echo "--set-pin \"\$fenv$v:Overall Level\" 8"
  echo "--add-module \"SV Filter\" --as filter$v"
  echo "--set-pin \$filter$v:Resonance 3"
  echo "--add-module ADSR --as aenv$v"
  echo "--add-module VCA --as vca$v"
  echo "--connect \"\$gate:Audio Out\" \$fenv$v:Gate"
  echo "--connect \"\$gate:Audio Out\" \$aenv$v:Gate"
  echo "--connect \"\$osc$v:Audio Out\" \$filter$v:Signal"
  echo "--connect \"\$fenv$v:Signal Out\" \$filter$v:Pitch"
  echo "--connect \"\$filter$v:Low Pass\" \$vca$v:Signal"
  echo "--connect \"\$aenv$v:Signal Out\" \$vca$v:Volume"
  echo "--connect \$vca$v:Output \$mix:Signal"
done
echo "--render-audio \"$out\" --from \$mix:Output --duration 60 --rate 48000"
