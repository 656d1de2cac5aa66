# Calls a servant of the peer with an independent ORB, over whatever protocol version the reference
# names. Usage: tclsh giop11_client.tcl getQueryString|PingEx <reference>
# Writes one line: the text received, as UTF-8 in hexadecimal; "sent"; or what went wrong.

package require combat

lassign $argv operation reference
set target [corba::string_to_object $reference]
# The peer's sample text, with the character beyond the BMP as its two UTF-16 units.
set sample "caf\u00e9 \u4e16 \ud83d\ude00"

if {[catch {
    switch -- $operation {
        getQueryString {
            set text [corba::dii $target {wstring getQueryString {}}]
            binary scan [encoding convertto utf-8 $text] H* octets
            puts "text $octets"
        }
        PingEx {
            corba::dii $target {void PingEx {{in {sequence wstring}}} OP_ONEWAY} [list $sample]
            # Answered on the same connection, so only once the one-way request has left.
            corba::dii $target {void Ping {{in long}}} 0
            puts sent
        }
    }
} failure]} {
    puts "failed: $failure"
}
