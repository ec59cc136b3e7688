#!/usr/bin/env bash
# Every text docs/Bedienung.md quotes in German quotation marks („…“) is one of the
# program's own: a part of a string literal in src/ or tools/ (hot-key tildes dropped,
# line breaks and centring marks read as blanks, runs of blanks as one). In a quote, "…"
# stands for any text and a number may stand for a %d of the literal.
# Usage: guide_texts.sh BUILD_DIR SOURCE_DIR
set -uo pipefail
src=$(cd "$2" && pwd)
perl -e '
use strict; use warnings;
my ($src) = @ARGV;
my @texts;
for my $file (split /\n/, `find "$src/src" "$src/tools" -name "*.cpp" -o -name "*.h"`) {
    open my $fh, "<", $file or die "$file: $!";
    local $/; my $code = <$fh>; close $fh;
    $code =~ s{^\s*//.*$}{}mg; # whole-line comments
    # Adjacent literals ("\x03" "Text"_cp) are one text.
    while ($code =~ m{((?:(?:u8|U|u|L)?"(?:[^"\\\n]|\\.)*"(?:_cp)?\s*)+)}g) {
        my $run = $1; my $text = "";
        while ($run =~ m{"((?:[^"\\\n]|\\.)*)"}g) {
            my $s = $1;
            $s =~ s{\\x([0-9A-Fa-f]{2})}{my $c = hex $1; $c < 32 ? " " : chr $c}ge;
            $s =~ s{\\[nrt]}{ }g;
            $s =~ s{\\(.)}{$1}g;
            $text .= $s;
        }
        $text =~ s/~//g;
        $text =~ s/%-?[0-9]*l?[dus]/\x01/g;
        $text =~ s/\s+/ /g;
        push @texts, $text if $text =~ /\S/;
    }
}
open my $g, "<", "$src/docs/Bedienung.md" or die "Bedienung.md: $!";
local $/; my $guide = <$g>; close $g;
$guide =~ s/^```.*?^```//msg; # screens are checked against the program on their own
my ($quotes, $bad) = (0, 0);
while ($guide =~ m{\x{e2}\x{80}\x{9e}(.*?)\x{e2}\x{80}\x{9c}}sg) {
    my $q = $1; $q =~ s/\s+/ /g; $q =~ s/^ | $//g;
    ++$quotes;
    if ($q !~ /[[:alnum:]]/) { print "FAIL: „$q“ quotes no text\n"; ++$bad; next; }
    my $re = "";
    for my $part (split /(\x{e2}\x{80}\x{a6}|-?[0-9]+)/, $q) {
        if ($part eq "\x{e2}\x{80}\x{a6}") { $re .= ".*?" }
        elsif ($part =~ /^-?[0-9]+$/) { $re .= "(?:\Q$part\E|\x01)" }
        else { $re .= quotemeta $part }
    }
    next if grep { /$re/ } @texts;
    print "FAIL: „$q“ is none of the program texts\n";
    ++$bad;
}
print "FAIL: the guide quotes no program text\n" and exit 1 if $quotes == 0;
print "guide texts: $quotes quotes, all of them the program'"'"'s\n" unless $bad;
exit($bad ? 1 : 0);
' "$src"
