# Stops array_demo at the end of main, once it has printed all three
# listings, and shows the array as the debugger sees it. From the top of the
# project:
#
#     gdb -q -x docs/array.gdb build/debug/array_demo
#
# When it is done, gdb waits at its prompt with main still running: try your
# own commands, then "continue" to let the program finish, or "quit".

# A breakpoint names a line. Rather than a line number, which moves when the
# source changes, a few lines of Python find the line of "return 0;" in the
# file that holds main.
python
import re
source = gdb.lookup_global_symbol("main").symtab.fullname()
with open(source) as text:
    line = next(number for number, code in enumerate(text, 1) if re.search(r"\breturn 0;", code))
gdb.execute("break %s:%d" % (source, line))
end
run

echo \n== Each element's address, taken two ways: they agree, and step by 4\n
set $k = 0
while $k < 5
    printf "&myArray[%d] = %p    ptr + %d = %p\n", $k, &myArray[$k], $k, ptr + $k
    set $k = $k + 1
end

echo \n== One element, reached through the pointer and by its index\n
print *(ptr + 3)
print myArray[3]

echo \n== Sizes in bytes: the whole array, and one element\n
print sizeof myArray
print sizeof *ptr

echo \n== The array's memory as five 32-bit words, in decimal\n
x/5dw myArray

echo \n== The same 20 bytes one by one, in hexadecimal\n
x/20xb myArray
show endian
