#!/bin/sh
# Counts the engine's mutable globals by the places that write them: for each
# name declared `extern` (and not const) in a header of the engine's folders,
# the files and folders whose code assigns it, steps it, or hands it to
# memset/memcpy. Prints the totals; -v lists each global written from two or
# more files, with its writers. With -r the start-up values that a reset_*
# function puts back count as initial values, not as writes. A heuristic
# read of the text: a local that shadows a global counts as a write of it.
# Usage: sh tools/count_global_writers.sh [-v] [-r]
set -eu
cd "$(dirname "$0")/.."
FOLDERS="platform board book frontend search tablebases"
VERBOSE=
RESETS=
for arg in "$@"; do
    case $arg in
        -v) VERBOSE=-v ;;
        -r) RESETS=-r ;;
        *) echo "usage: $0 [-v] [-r]" >&2; exit 2 ;;
    esac
done
export VERBOSE RESETS

# shellcheck disable=SC2086
find $FOLDERS -name '*.h' | sort | xargs perl -ne '
    s{//.*}{};
    next unless /^\s*extern\s/ && !/\bconst(expr)?\b/ && !/\(/;
    s/\[[^\]]*\]//g;
    print "$1\n" if /(\w+)\s*(?:=[^;]*)?;/;
' | sort -u >/tmp/count_global_writers.$$.names

# shellcheck disable=SC2086
find $FOLDERS -name '*.cpp' -o -name '*.h' | sort | xargs perl -e '
    my %names;
    open(my $n, "<", shift @ARGV) or die;
    while (<$n>) { chomp; $names{$_} = 1; }
    my %writers;
    for my $file (@ARGV) {
        open(my $f, "<", $file) or die;
        my $function = "";
        while (my $line = <$f>) {
            # Unindented lines are declarations: an initial value is no write.
            if ($line =~ /^\S/) {
                $function = $1 if $line =~ /^[\w:<>*&\s]*?\b(\w+)\s*\([^;]*$/;
                next;
            }
            next if $ENV{RESETS} eq "-r" && $function =~ /^reset_/;
            $line =~ s{//.*}{};
            $line =~ s{"(?:[^"\\]|\\.)*"}{""}g;
            # Subscripts may nest one level (a[b[i]]).
            my $idx = qr/(?:\s*\[(?:[^\[\]]|\[[^\[\]]*\])*\])*/;
            while ($line =~ /(?<![\w.>:])(\w+)$idx\s*(?:[-+*\/%|&^]|<<|>>)?=(?!=)/g) {
                $writers{$1}{$file} = 1 if $names{$1};
            }
            while ($line =~ /(?<![\w.>:])(\w+)$idx\s*(?:\+\+|--)/g) {
                $writers{$1}{$file} = 1 if $names{$1};
            }
            while ($line =~ /(?:\+\+|--)\s*(\w+)\b(?!\s*(?:->|\.))/g) {
                $writers{$1}{$file} = 1 if $names{$1};
            }
            while ($line =~ /\bmem(?:set|cpy|move)\s*\(\s*&?\s*(\w+)/g) {
                $writers{$1}{$file} = 1 if $names{$1};
            }
        }
    }
    my ($files2, $files3, $folders2) = (0, 0, 0);
    for my $name (sort keys %writers) {
        my @files = sort keys %{$writers{$name}};
        my %folders = map { (split m{/}, $_)[0] => 1 } @files;
        $files2++ if @files >= 2;
        $files3++ if @files >= 3;
        $folders2++ if keys %folders >= 2;
        if ($ENV{VERBOSE} eq "-v" && @files >= 2) {
            printf "%-24s %d files %d folders: %s\n", $name, scalar @files,
                scalar keys %folders, join(" ", @files);
        }
    }
    printf "mutable globals: %d\n", scalar keys %names;
    printf "written from 2 or more files: %d\n", $files2;
    printf "written from 3 or more files: %d\n", $files3;
    printf "written from 2 or more folders: %d\n", $folders2;
' /tmp/count_global_writers.$$.names
rm -f /tmp/count_global_writers.$$.names
