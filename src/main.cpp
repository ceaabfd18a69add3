// Working with arrays: where the five elements of an array lie in memory,
// and three ways of reaching them.

#include <cstdint>
#include <cstdlib>
#include <iostream>

int main()
{
    std::cout << "Working With Arrays Part 2\n\n";

    // Five 32-bit integers, stored side by side: each element takes 4 bytes
    // and the next one starts right where it ends.
    std::int32_t myArray[5] = {4, 67, 24, 265, 231};

    std::cout << "Here we display address of each element by using reference to elements in myArray: \n\n";

    // &myArray[k] is the address of element k: where in memory it is stored.
    // Cast to an untyped pointer, the stream prints it as an address.
    for (int k = 0; k < 5; k++) {
        std::cout << "&myArray[" << k << "] = " << static_cast<const void*>(&myArray[k]) << std::endl;
    }

    // A pointer to the first element. The array's name alone, myArray,
    // would give the same address.
    std::int32_t* ptr = &myArray[0];

    std::cout << "\nHere we display address using pointers: " << std::endl;

    // Pointer arithmetic counts in elements, not bytes: ptr + k lies k whole
    // elements (k * 4 bytes) past ptr, which is exactly where myArray[k] is.
    for (int k = 0; k < 5; k++) {
        std::cout << "ptr + " << k << " = " << static_cast<const void*>(ptr + k) << std::endl;
    }

    std::cout << "\nNow let's view the data in each element: " << std::endl;

    // myArray[k] reads the value stored in element k, found by its index.
    for (int k = 0; k < 5; k++) {
        std::cout << "myArray[" << k << "] = " << myArray[k] << std::endl;
    }

    // A write that failed (output closed, disk full, reader gone) leaves
    // std::cout in a failed state: report it rather than claim success.
    if (!std::cout) {
        std::cerr << "array_demo: error: could not write to standard output" << std::endl;
        return EXIT_FAILURE;
    }
    return 0;
}
