#!/usr/bin/env bash
# Makes a corpus of page images with known text, for check_corpus.py to
# compare the recogniser's reading with Debian's tesseract on each. Pages are
# rendered by ImageMagick from the texts below in a Song face (AR PL SungtiL
# GB) and a Hei face (WenQuanYi Micro Hei), then spoilt as scans and photos
# are: rotation, noise, JPEG, a perspective. Not committed: run again to remake.
#   Usage: tests/scan/corpus/make_corpus.sh OUTDIR
# Each NAME.png or NAME.jpg comes with NAME.txt, the text in reading order.
set -euo pipefail
out=$(realpath -m "${1:?usage: make_corpus.sh OUTDIR}")
mkdir -p "$out"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

need=()
command -v convert >/dev/null || need+=(imagemagick)
fc-list | grep wqy-microhei >/dev/null || need+=(fonts-wqy-microhei)
fc-list | grep gbsn00lp >/dev/null || need+=(fonts-arphic-gbsn00lp)
if ((${#need[@]})); then
  apt-get update && apt-get install -y --no-install-recommends "${need[@]}"
fi
hei=$(fc-list : file | grep wqy-microhei | cut -d: -f1 | sed -n 1p)
song=$(fc-list : file | grep gbsn00lp | cut -d: -f1 | sed -n 1p)

cat >"$work/prose.txt" <<'TXT'
第三章 线性代数复习提纲
一、矩阵的秩等于其行向量组的秩，也等于列向量组的秩。
二、齐次线性方程组有非零解的充分必要条件是系数矩阵的秩小于未知数的个数。
三、方阵可逆当且仅当其行列式不等于零，此时逆矩阵唯一。
四、相似矩阵有相同的特征多项式，因而有相同的特征值。
五、实对称矩阵的不同特征值对应的特征向量相互正交。
作业：课本第 128 页习题 3.2 第 1、4、7 题，下周一交。
期末考试时间为 2026 年 1 月 12 日上午 9:00，地点在教学楼 A203。
TXT
cat >"$work/left.txt" <<'TXT'
操作系统实验二
本实验要求实现一个简单的
进程调度程序，比较先来先
服务与时间片轮转两种算法
的平均周转时间。请在报告
中给出测试数据和结论。
TXT
cat >"$work/right.txt" <<'TXT'
提交要求
源代码与实验报告打包为
一个压缩文件，文件名为学
号加姓名。迟交一天扣十分，
抄袭者本次实验记零分。
截止日期：十一月三十日。
TXT
cat >"$work/formula.txt" <<'TXT'
定理（均值不等式）：对任意正数 a 和 b，
(a + b) / 2 ≥ √(ab)，当且仅当 a = b 时等号成立。
例 1：求 f(x) = x² + 4/x² 的最小值。
解：由均值不等式，f(x) ≥ 2 × √4 = 4。
TXT
cells=(课程 学分 教师 数据结构 4 王明 离散数学 3 李华 大学物理 4 张伟 概率统计 3 陈静)

# text FONT DPI FILE: the text of FILE rendered in FONT at DPI, 8-bit gray.
text() {
  convert -density "$2" -units PixelsPerInch -background white -fill black -font "$1" -pointsize 11 \
    -interline-spacing $(($2 / 12)) label:"$(cat "$3")" -bordercolor white -border $(($2 / 3)) \
    -colorspace Gray -depth 8 "$4"
}
# png NAME SOURCE IN: the page as PNG with its resolution, and its text.
png() {
  convert "$3" -define png:exclude-chunks=date,time "$out/$1.png"
  cp "$2" "$out/$1.txt"
}
# spoilt NAME SOURCE IN DEGREES NOISE QUALITY: turned, noised, as JPEG.
spoilt() {
  convert "$3" -background white -rotate "$4" +repage -attenuate "$5" +noise Gaussian \
    -colorspace Gray -quality "$6" "$out/$1.jpg"
  cp "$2" "$out/$1.txt"
}

for dpi in 150 200 300; do
  text "$hei" $dpi "$work/prose.txt" "$work/hei$dpi.png"
  text "$song" $dpi "$work/prose.txt" "$work/song$dpi.png"
  png "hei-$dpi" "$work/prose.txt" "$work/hei$dpi.png"
  png "song-$dpi" "$work/prose.txt" "$work/song$dpi.png"
done

# A ruled table, read row by row: cells of one size, each framed.
rows=()
for ((i = 0; i < ${#cells[@]}; i += 3)); do
  for j in 0 1 2; do
    convert -density 200 -units PixelsPerInch -size 316x86 -gravity center -background white -fill black \
      -font "$hei" -pointsize 11 label:"${cells[i + j]}" -bordercolor black -border 2 "$work/cell$j.png"
  done
  convert "$work/cell0.png" "$work/cell1.png" "$work/cell2.png" +append "$work/row$i.png"
  rows+=("$work/row$i.png")
done
convert "${rows[@]}" -append -bordercolor white -border 60 -colorspace Gray -depth 8 -density 200 \
  -units PixelsPerInch "$work/table.png"
printf '%s %s %s\n' "${cells[@]}" >"$work/table.txt"
png table-200 "$work/table.txt" "$work/table.png"

# Two columns side by side: the left one first.
text "$song" 200 "$work/left.txt" "$work/left.png"
text "$song" 200 "$work/right.txt" "$work/right.png"
convert "$work/left.png" "$work/right.png" -background white -splice 60x0 +append -density 200 \
  -units PixelsPerInch "$work/columns.png"
cat "$work/left.txt" "$work/right.txt" >"$work/columns.txt"
png columns-200 "$work/columns.txt" "$work/columns.png"

text "$hei" 200 "$work/formula.txt" "$work/formula.png"
png formula-200 "$work/formula.txt" "$work/formula.png"

# Scans: turned up to 3°, noise, JPEG quality 60 to 90.
spoilt song-200-rot3-q70 "$work/prose.txt" "$work/song200.png" 3 0.6 70
spoilt hei-150-rot2-q60 "$work/prose.txt" "$work/hei150.png" -2 0.8 60
spoilt song-300-rot1-q90 "$work/prose.txt" "$work/song300.png" 1.5 1.0 90
spoilt hei-200-noise-q75 "$work/prose.txt" "$work/hei200.png" 0.5 1.5 75

# A phone photo of a page: perspective, uneven light, blur, no resolution.
read -r w h < <(identify -format '%w %h\n' "$work/hei200.png")
convert "$work/hei200.png" -virtual-pixel white -distort Perspective \
  "0,0 $((w / 20)),$((h / 12))  $w,0 $((w - w / 40)),0  0,$h 0,$h  $w,$h $w,$((h - h / 15))" \
  \( -size "${w}x${h}" gradient:'#ffffff-#a8a8a8' \) -compose Multiply -composite -blur 0x0.8 \
  -attenuate 0.5 +noise Gaussian -colorspace Gray -strip -density 72 -units PixelsPerInch -quality 80 "$out/photo-hei.jpg"
cp "$work/prose.txt" "$out/photo-hei.txt"
ls "$out" | grep -c -E '\.(png|jpg)$'
