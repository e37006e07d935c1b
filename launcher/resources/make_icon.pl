#!/usr/bin/perl
# Draws the program icon, a sight on a dark disc, and writes it as a Windows icon file
# of six images (16 to 256 pixels, 32-bit with alpha).
# Usage: perl make_icon.pl OUTPUT.ico
use strict;
use warnings;

my $output = shift or die "usage: $0 OUTPUT.ico\n";
my @sizes = (16, 24, 32, 48, 64, 256);

# Colour (r, g, b, a) of one point, u and v from -1 to 1 with v pointing up.
sub shade {
    my ($u, $v) = @_;
    my $r = sqrt($u * $u + $v * $v);
    return (0, 0, 0, 0) if $r > 0.96;
    return (226, 64, 40, 255) if $r < 0.13;
    my $arm = (abs($u) < 0.065 || abs($v) < 0.065) && $r > 0.30 && $r < 0.90;
    return (236, 236, 232, 255) if $arm;
    return (226, 64, 40, 255) if $r > 0.60 && $r < 0.76;
    my $t = ($v + 1) / 2;
    return (int(18 + 22 * $t), int(21 + 24 * $t), int(30 + 30 * $t), 255);
}

sub image {
    my ($size) = @_;
    my $samples = $size >= 128 ? 2 : 4;
    my $pixels = '';
    # Rows go bottom up in an icon bitmap.
    for (my $y = $size - 1; $y >= 0; --$y) {
        for my $x (0 .. $size - 1) {
            my ($r, $g, $b, $a) = (0, 0, 0, 0);
            for my $sy (0 .. $samples - 1) {
                for my $sx (0 .. $samples - 1) {
                    my $u = (($x + ($sx + 0.5) / $samples) / $size) * 2 - 1;
                    my $v = 1 - (($y + ($sy + 0.5) / $samples) / $size) * 2;
                    my ($pr, $pg, $pb, $pa) = shade($u, $v);
                    $r += $pr * $pa; $g += $pg * $pa; $b += $pb * $pa; $a += $pa;
                }
            }
            if ($a == 0) {
                $pixels .= pack('C4', 0, 0, 0, 0);
            } else {
                $pixels .= pack('C4', int($b / $a + 0.5), int($g / $a + 0.5), int($r / $a + 0.5),
                                int($a / ($samples * $samples) + 0.5));
            }
        }
    }
    # The AND mask is all clear: the alpha channel carries the transparency.
    my $mask_row = int(($size + 31) / 32) * 4;
    my $mask = "\0" x ($mask_row * $size);
    my $header = pack('V l< l< v v V V l< l< V V', 40, $size, 2 * $size, 1, 32, 0,
                      length($pixels) + length($mask), 0, 0, 0, 0);
    return $header . $pixels . $mask;
}

my @images = map { image($_) } @sizes;
my $directory = pack('v v v', 0, 1, scalar @sizes);
my $offset = 6 + 16 * @sizes;
for my $i (0 .. $#sizes) {
    my $dimension = $sizes[$i] >= 256 ? 0 : $sizes[$i];
    $directory .= pack('C C C C v v V V', $dimension, $dimension, 0, 0, 1, 32,
                       length($images[$i]), $offset);
    $offset += length($images[$i]);
}

open(my $file, '>:raw', $output) or die "$output: $!\n";
print $file $directory, @images;
close($file) or die "$output: $!\n";
