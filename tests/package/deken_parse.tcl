# Reads a package file name with the deken client's own parser: the proc
# ::deken::utilities::parse_filename, taken out of deken-plugin.tcl (which is a
# plug-in of Pd's GUI and cannot be loaded whole without it) and run alone.
# Prints the package name, the version and the architectures, one to a line.
#   usage: tclsh deken_parse.tcl DEKEN-PLUGIN.TCL FILENAME
lassign $argv plugin filename
set f [open $plugin]
set source [read $f]
close $f
set at [string first "proc ::deken::utilities::parse_filename " $source]
if {$at < 0} {
    puts stderr "no ::deken::utilities::parse_filename in $plugin"
    exit 1
}
set definition ""
foreach line [split [string range $source $at end] "\n"] {
    append definition $line "\n"
    if {[info complete $definition]} break
}
namespace eval ::deken::utilities {}
eval $definition
lassign [::deken::utilities::parse_filename $filename] name version archs
puts $name
puts $version
foreach arch $archs { puts $arch }
