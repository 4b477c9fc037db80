/* The floor of the end-to-end benchmark: the host's end of the serial protocol with nothing
 * behind it. It opens the same device the program opens and answers open, size, read, close
 * and listing requests with replies of the program's framing and sizes, read from nothing.
 * Usage: korvent_barepeer DEVICE SMALL_SIZE BIG_SIZE LISTING_FRAMES_FILE
 * A name starting with 'B' opens the big file, "$" the listing; the listing's frames are
 * replayed from the file (as the program sent them). */
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <termios.h>
#include <unistd.h>

static int device = -1;
static unsigned char input[4096];
static size_t inputSize = 0;

static unsigned char* frames = NULL;
static size_t framesSize = 0;

/* Blocks until at least count bytes are buffered; 0 when the device has gone. */
static int need(size_t count)
{
    while (inputSize < count) {
        const ssize_t n = read(device, input + inputSize, sizeof input - inputSize);
        if (n <= 0)
            return 0;
        inputSize += (size_t)n;
    }
    return 1;
}

static void consume(size_t count)
{
    memmove(input, input + count, inputSize - count);
    inputSize -= count;
}

static void reply(const unsigned char* bytes, size_t count)
{
    while (count > 0) {
        const ssize_t n = write(device, bytes, count);
        if (n <= 0)
            return;
        bytes += n;
        count -= (size_t)n;
    }
}

static int loadFrames(const char* path)
{
    FILE* file = fopen(path, "rb");
    if (!file)
        return 0;
    fseek(file, 0, SEEK_END);
    const long size = ftell(file);
    fseek(file, 0, SEEK_SET);
    frames = malloc(size > 0 ? (size_t)size : 1);
    framesSize = fread(frames, 1, size > 0 ? (size_t)size : 0, file);
    fclose(file);
    return 1;
}

int main(int argc, char** argv)
{
    if (argc != 5) {
        fprintf(stderr, "usage: %s DEVICE SMALL_SIZE BIG_SIZE LISTING_FRAMES_FILE\n", argv[0]);
        return 2;
    }
    device = open(argv[1], O_RDWR | O_NOCTTY);
    if (device < 0 || !loadFrames(argv[4])) {
        perror(argv[1]);
        return 1;
    }
    struct termios mode;
    tcgetattr(device, &mode);
    cfmakeraw(&mode);
    tcsetattr(device, TCSANOW, &mode);
    const long smallSize = atol(argv[2]);
    const long bigSize = atol(argv[3]);

    long fileSize = 0;
    long position = 0;
    size_t framePosition = 0;
    unsigned char name[256];
    size_t nameSize = 0;
    unsigned char out[260];

    while (need(1)) {
        switch (input[0]) {
        case 'O': {
            if (!need(2) || !need(input[1]))
                return 0;
            nameSize = input[1] > 3 ? (size_t)input[1] - 3 : 0;
            memcpy(name, input + 3, nameSize);
            consume(input[1] < 2 ? 2 : input[1]);
            const int listing = nameSize == 1 && name[0] == '$';
            fileSize = nameSize > 0 && name[0] == 'B' ? bigSize : smallSize;
            position = 0;
            framePosition = 0;
            const unsigned char openReply[3] = {'>', listing ? 0 : 2, '\r'};
            reply(openReply, 3);
            break;
        }
        case 'S': {
            consume(1);
            const unsigned char sizeReply[3] = {'S', (unsigned char)(fileSize >> 8),
                                                (unsigned char)fileSize};
            reply(sizeReply, 3);
            break;
        }
        case 'R': {
            consume(1);
            const long left = fileSize - position;
            const long count = left > 254 ? 254 : left;
            out[0] = left > 254 ? 'B' : 'E';
            out[1] = (unsigned char)count;
            memset(out + 2, 0x55, (size_t)count);
            position += count;
            reply(out, (size_t)count + 2);
            break;
        }
        case 'C':
            consume(1);
            out[0] = 'N';
            out[1] = (unsigned char)nameSize;
            memcpy(out + 2, name, nameSize);
            reply(out, nameSize + 2);
            break;
        case 'L': {
            consume(1);
            if (framePosition + 2 > framesSize) {
                reply((const unsigned char*)"l", 1);
                break;
            }
            const size_t frameSize = 2 + frames[framePosition + 1];
            reply(frames + framePosition, frameSize);
            framePosition += frameSize;
            break;
        }
        default:
            consume(1);
            break;
        }
    }
    return 0;
}
