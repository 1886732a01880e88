#!/usr/bin/env bash
# Calls point down the layers at run time as includes do at build time:
#  - a process-wide callable of a layer (a std::function global, a struct of them, or a
#    free Set...() that installs one) is filled in only by its own folder, or replaced by
#    tests and benchmarks; a higher layer that fills one in has made an upward call
#    nobody sees in the include graph. A higher layer tells a lower one nothing through
#    such a hook: it is handed what it needs, or listens to the events object.
#  - a global typed by a class pointer is used as that class: no cast of it to another
#    class of the program (a downcast of the main window's interface to the main window
#    reaches past the interface).
# Usage: check_calls.sh SOURCE_DIR
set -u
cd "${1:?source directory}" || exit 2

exec perl -e '
use strict;
use warnings;

my @folders = qw(network core platform ui tools conversation options logview shell);
my (%callable, %setter, %typed, @sources);

sub slurp {
    my ($file) = @_;
    open(my $fh, "<", $file) or die "$file: $!";
    local $/;
    my $text = <$fh>;
    close $fh;
    $text =~ s{//[^\n]*}{}g;    # comments say nothing of the code
    return $text;
}

sub files_under {
    my ($folder) = @_;
    return () unless -d $folder;
    my @found = split /\n/, `find "$folder" -name "*.h" -o -name "*.cpp" | sort`;
    return @found;
}

# Types that hold a callable: std::function, its aliases, structs with such members.
my %holds = ();
for my $folder (@folders) {
    for my $file (files_under($folder)) {
        next unless $file =~ /\.h$/;
        my $text = slurp($file);
        $holds{$1} = 1 while $text =~ /\busing\s+(\w+)\s*=\s*std::function\s*</g;
        while ($text =~ /^(?:struct|class)\s+(\w+)[^;{]*\{[ \t]*\n(.*?)^\};/msg) {
            my ($name, $body) = ($1, $2);
            $holds{$name} = 1 if $body =~ /std::function\s*</;
        }
    }
}

for my $folder (@folders) {
    for my $file (files_under($folder)) {
        push @sources, [$folder, $file];
        next unless $file =~ /\.h$/;
        my $text = slurp($file);
        # Globals: "extern TYPE NAME;", TYPE possibly spanning lines.
        while ($text =~ /^extern\s+([^;]*?)\b(\w+)\s*;/msg) {
            my ($type, $name) = ($1, $2);
            if ($type =~ /std::function\s*</ || ($type =~ /^\s*(\w+)\s*$/ && $holds{$1})) {
                $callable{$name} = $folder;
            } elsif ($type =~ /^\s*(T\w+)\s*\*\s*$/) {
                $typed{$name} = $folder;
            }
        }
        # Free functions at namespace level that install a process-wide callable.
        while ($text =~ /^[\w:<>]+\s+(Set\w+)\s*\(\s*(?:const\s+)?([\w:]+)/mg) {
            my ($name, $param) = ($1, $2);
            $setter{$name} = $folder if $param eq "std::function" || $holds{$param};
        }
    }
}
for my $extra (qw(tests bench)) {
    push @sources, map { [$extra, $_] } files_under($extra);
}

my $status = 0;
my $checked = 0;
for my $source (@sources) {
    my ($folder, $file) = @$source;
    my $text = slurp($file);
    $checked++;
    my $seam = $folder eq "tests" || $folder eq "bench";
    my $line_of = sub { my ($at) = @_; return 1 + (substr($text, 0, $at) =~ tr/\n//); };
    unless ($seam) {
        for my $name (sort keys %callable) {
            next if $callable{$name} eq $folder;
            while ($text =~ /(?<![\w.>:])(?:tw::)?$name\s*(?:\.\s*\w+\s*)?=(?!=)/g) {
                printf "%s:%d: fills in %s of %s/, a call up the layers (hand it over, or use the events object)\n",
                    $file, $line_of->($-[0]), $name, $callable{$name};
                $status = 1;
            }
        }
        for my $name (sort keys %setter) {
            next if $setter{$name} eq $folder;
            while ($text =~ /(?<![\w.>:])(?:tw::)?$name\s*\(/g) {
                printf "%s:%d: installs a hook with %s of %s/, a call up the layers\n",
                    $file, $line_of->($-[0]), $name, $setter{$name};
                $status = 1;
            }
        }
    }
    for my $name (sort keys %typed) {
        # To a class of the program: a downcast (a cast to a Qt base is an upcast).
        my $cast = qr/(?:static_cast|dynamic_cast|reinterpret_cast|qobject_cast)\s*<\s*(?:const\s+)?(?:tw::)?T\w+\s*\*\s*>\s*\(\s*(?:tw::)?$name\s*\)/;
        my $old = qr/\(\s*(?:tw::)?T\w+\s*\*\s*\)\s*\(?\s*(?:tw::)?$name\b/;
        while ($text =~ /$cast|$old/g) {
            printf "%s:%d: casts %s, which is used through its own type only\n", $file, $line_of->($-[0]), $name;
            $status = 1;
        }
    }
}
if ($checked == 0) {
    print "no sources found\n";
    exit 1;
}
printf "%d files: no hook of a lower layer is filled in above it, no window global is cast (%d callables, %d setters, %d typed globals)\n",
    $checked, scalar(keys %callable), scalar(keys %setter), scalar(keys %typed) if $status == 0;
exit $status;
'
