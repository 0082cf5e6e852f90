# Draws the four arrays the demo patch wrote as one picture.
# gnuplot -e "dir='FOLDER'" demo/plot.gp  reads FOLDER/interpI-overdubO.txt, writes FOLDER/scrivel-demo.png
if (!exists("dir")) dir = "."
set terminal pngcairo size 1400,900 font "DejaVu Sans,11" noenhanced
set output dir."/scrivel-demo.png"

set multiplot layout 2,2 title "scrivel~: one head written into a 200-point array in the four modes (baseline 0.5)" font ",14"
set xrange [-1:200]
set yrange [-0.6:1.45]
set xtics 20
set grid xtics ytics lc rgb "#dddddd"
set key off
set xlabel "array point"
set ylabel "value"

# Where the head went, in the order it went there.
set style rect fc rgb "#f0f0f0" fs solid 1.0 noborder
set object 1 rect from 60,graph 0 to 140,graph 1 behind
set object 2 rect from 140,graph 0 to 170,graph 1 fc rgb "#e4ecf7" behind
set object 3 rect from 180,graph 0 to 190,graph 1 fc rgb "#f7e4e4" behind
set object 4 rect from 0,graph 0 to 25,graph 1 fc rgb "#e8f3e4" behind
set label 1 "slow" at 45,graph 0.93 center
set label 2 "fast: 3.6 points a sample" at 100,graph 0.93 center
set label 3 "jump" at 155,graph 0.93 center
set label 4 "stop" at 185,graph 0.93 center
set label 5 "200..225" at 12.5,graph 0.93 center
set label 7 "wrapped" at 12.5,graph 0.86 center
set label 6 "slow" at 175,graph 0.05 center

do for [mode in "interp0-overdub0 interp1-overdub0 interp0-overdub1 interp1-overdub1"] {
    set title mode." ".(mode[7:7] eq "1" ? "(ramp across gaps" : "(hold across gaps").(mode[16:16] eq "1" ? ", add)" : ", replace)")
    plot 0.5 with lines dt 2 lc rgb "#999999", \
         dir."/".mode.".txt" using 0:1 with linespoints lw 1.5 pt 7 ps 0.35 lc rgb "#1f4e9c"
}
unset multiplot
