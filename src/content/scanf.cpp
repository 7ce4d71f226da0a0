// The formatted reader. It walks the format with the usual scanf rules over
// the stream's characters, with the stream's one character of look-ahead as
// its only look-ahead, so it reads plain, archived, gzip and scrambled
// streams alike.
#include <cctype>
#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstring>

#include "content/content_file.h"

namespace {

// Returned by scan when the input ends before any conversion has been stored, as scanf returns
// EOF.
constexpr int end_of_input = -1;
constexpr int exponent_limit = 100000; // well past where long double over- or underflows

// Wraps the argument list so that the conversions can share it by reference.
struct arguments {
    // Every helper takes this by reference, so each va_arg advances the one shared list and the
    // next conversion gets the next pointer.
    va_list list;
};

// 'L' and 'q' in a format also map to ll; a second 'l' turns l into ll.
enum class size_letter : unsigned char { none, h, l, ll };

struct reader {
    content_file* f;
    // take only counts characters that were really read, so a read at end of input leaves the
    // count unchanged.
    int32_t consumed = 0; // characters this call has taken, for %n
    int peek() { return content_peekc(f); }
    int take()
    {
        int c = content_getc(f);
        if (c >= 0)
            consumed++;
        return c;
    }
    // Stops at the first character that is not a space, or at end of input, so only the spaces
    // themselves are taken.
    void skip_space()
    {
        while (isspace(peek()))
            take();
    }
};

// Non-digits get 99, which no base reaches, so a loop testing digit_value(c) < base stops on them:
// in base 16 'f' gives 15 and is taken, 'g' gives 16 and is not.
int digit_value(int c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'Z')
        return c - 'A' + 10;
    return 99;
}

// One parsed "%..." spec; store is false for '*', which then takes no argument and does not count.
struct conversion {
    bool store = true;
    int width = 0; // 0: no limit
    size_letter size = size_letter::none;
    char kind = 0;
};

// How many more characters the conversion may take.
struct budget {
    int left;
    // A width of 0 becomes INT32_MAX, which no conversion can use up.
    explicit budget(int width) : left(width > 0 ? width : INT32_MAX) {}
    bool any() const { return left > 0; }
    void spend() { left--; }
};

enum class outcome : unsigned char { stored, no_match, input_ended };

// An optional '-' or '+' within the budget; true for '-'.
bool take_sign(reader& r, budget& b)
{
    // The sign uses up width: "%1d" over "-5" takes only the '-', finds no digit and gives
    // no_match.
    if ((r.peek() == '-' || r.peek() == '+') && b.any()) {
        b.spend();
        return r.take() == '-';
    }
    return false;
}

outcome read_integer(reader& r, const conversion& c, arguments& args)
{
    r.skip_space();
    if (r.peek() < 0)
        return outcome::input_ended;
    budget b(c.width);
    bool negative = take_sign(r, b);
    // Only %i changes base after this, from its prefix.
    int base = c.kind == 'o' ? 8 : (c.kind == 'x' || c.kind == 'X') ? 16 : 10;
    bool digits = false;
    // For %i a leading '0' switches to octal and a following 'x' or 'X' to hex; that '0' counts as
    // a digit, so a bare "0" reads as zero, "017" as 15 and "0x1A" as 26.
    if (c.kind == 'i' && r.peek() == '0' && b.any()) {
        r.take();
        b.spend();
        digits = true;
        base = 8;
        if ((r.peek() == 'x' || r.peek() == 'X') && b.any()) {
            r.take();
            b.spend();
            base = 16;
        }
    }
    // Values past 32 bits saturate, as strtol does, rather than wrap.
    uint64_t value = 0;
    bool overflow = false;
    while (b.any() && digit_value(r.peek()) < base) {
        value = value * uint64_t(base) + uint64_t(digit_value(r.take()));
        // Once the value passes 32 bits it is held at 0xffffffff, which also keeps value * base
        // within 64 bits on the next digit.
        if (value > 0xffffffffu) {
            overflow = true;
            value = 0xffffffffu;
        }
        b.spend();
        digits = true;
    }
    // With no digits the outcome depends on whether the input has run out, which decides between
    // returning end_of_input and the count.
    if (!digits)
        return r.peek() < 0 ? outcome::input_ended : outcome::no_match;
    int32_t result;
    if (c.kind == 'd' || c.kind == 'i') {
        // The negative limit is one more than the positive one, so "-2147483648" gives INT32_MIN
        // exactly; anything larger in magnitude saturates.
        if (negative)
            result = (overflow || value > 0x80000000u) ? INT32_MIN : int32_t(-int64_t(value));
        else
            result = (overflow || value > 0x7fffffffu) ? INT32_MAX : int32_t(value);
    } else {
        // %o and %x take the 32-bit value and negate it modulo 2^32: "-1" with %x stores
        // 0xffffffff, read as -1.
        uint32_t u = uint32_t(value);
        result = int32_t(negative ? 0u - u : u);
    }
    if (c.store) {
        // With 'h' only the low 16 bits are kept.
        if (c.size == size_letter::h)
            *va_arg(args.list, int16_t*) = int16_t(result);
        else
            *va_arg(args.list, int32_t*) = result;
    }
    return outcome::stored;
}

// Collects every digit into one integer mantissa, counting each digit after the point as one step
// down in exponent, then scales once: "12.5e1" gives mantissa 125, exponent -1 + 1 = 0, value 125.
outcome read_real(reader& r, const conversion& c, arguments& args)
{
    r.skip_space();
    if (r.peek() < 0)
        return outcome::input_ended;
    budget b(c.width);
    bool negative = take_sign(r, b);
    long double mantissa = 0;
    int exponent = 0;
    bool digits = false;
    while (b.any() && isdigit(r.peek())) {
        mantissa = mantissa * 10 + (r.take() - '0');
        b.spend();
        digits = true;
    }
    if (b.any() && r.peek() == '.') {
        r.take();
        b.spend();
        while (b.any() && isdigit(r.peek())) {
            mantissa = mantissa * 10 + (r.take() - '0');
            exponent--;
            b.spend();
            digits = true;
        }
    }
    // The check comes before the exponent, so "e5" or a lone "." does not match.
    if (!digits)
        return r.peek() < 0 ? outcome::input_ended : outcome::no_match;
    if (b.any() && (r.peek() == 'e' || r.peek() == 'E')) {
        r.take();
        b.spend();
        bool negative_exponent = take_sign(r, b);
        int e = 0;
        while (b.any() && isdigit(r.peek())) {
            // Digits past the limit are still taken so the field ends at the same place, while e
            // stays below a million, far from int overflow.
            if (e < exponent_limit)
                e = e * 10 + (r.take() - '0');
            else
                r.take();
            b.spend();
        }
        exponent += negative_exponent ? -e : e;
    }
    long double value = mantissa;
    if (exponent > 0)
        value *= powl(10.0L, exponent);
    else if (exponent < 0)
        value /= powl(10.0L, -exponent);
    if (negative)
        value = -value;
    if (c.store) {
        // The size letter picks the pointed type: ll long double, l double, none float.
        if (c.size == size_letter::ll)
            *va_arg(args.list, long double*) = value;
        else if (c.size == size_letter::l)
            *va_arg(args.list, double*) = double(value);
        else
            *va_arg(args.list, float*) = float(value);
    }
    return outcome::stored;
}

// After the space skip at least one character remains, so a word always has one or more characters
// and is then terminated.
outcome read_word(reader& r, const conversion& c, arguments& args)
{
    r.skip_space();
    if (r.peek() < 0)
        return outcome::input_ended;
    // The argument is fetched only when storing, so "%*s" takes no pointer from the list.
    char* out = c.store ? va_arg(args.list, char*) : nullptr;
    budget b(c.width);
    while (b.any() && r.peek() >= 0 && !isspace(r.peek())) {
        int ch = r.take();
        if (out)
            *out++ = char(ch);
        b.spend();
    }
    if (out)
        *out = 0;
    return outcome::stored;
}

// Unlike the other conversions %c skips no spaces and writes no terminator; it takes width
// characters (one by default), and input that ends partway returns input_ended with the first ones
// already written.
outcome read_chars(reader& r, const conversion& c, arguments& args)
{
    char* out = c.store ? va_arg(args.list, char*) : nullptr;
    int n = c.width > 0 ? c.width : 1;
    for (int i = 0; i < n; i++) {
        int ch = r.take();
        if (ch < 0)
            return outcome::input_ended;
        if (out)
            out[i] = char(ch);
    }
    return outcome::stored;
}

// The set of a %[ conversion; format points just past the '['. Returns the
// format position after the closing ']' (or the format's end).
const char* parse_set(const char* format, bool (&in_set)[256])
{
    // The '^' is applied only after every member is marked, by flipping all 256 entries.
    bool negate = false;
    if (*format == '^') {
        negate = true;
        format++;
    }
    memset(in_set, 0, sizeof in_set);
    const char* start = format;
    // A ']' straight after '[' or '[^' is a member, not the end of the set.
    for (; *format && (*format != ']' || format == start); format++) {
        auto first = uint8_t(*format);
        // "x-y" marks the whole range, so "[a-c]" marks a, b and c; a '-' before ']' or at the end
        // is a plain member, and a range whose first byte is past its last marks nothing.
        if (format[1] == '-' && format[2] && format[2] != ']') {
            auto last = uint8_t(format[2]);
            for (int ch = first; ch <= last; ch++)
                in_set[ch] = true;
            format += 2;
        } else {
            in_set[first] = true;
        }
    }
    if (negate)
        for (bool& b : in_set)
            b = !b;
    return *format == ']' ? format + 1 : format;
}

// Skips no spaces and needs at least one member character, otherwise it gives no_match or
// input_ended.
outcome read_set(reader& r, const conversion& c, const bool (&in_set)[256], arguments& args)
{
    char* out = c.store ? va_arg(args.list, char*) : nullptr;
    budget b(c.width);
    bool any = false;
    // peek is known to be non-negative here, so it always indexes within the 256 entries.
    while (b.any() && r.peek() >= 0 && in_set[r.peek()]) {
        int ch = r.take();
        if (out)
            *out++ = char(ch);
        b.spend();
        any = true;
    }
    if (!any)
        return r.peek() < 0 ? outcome::input_ended : outcome::no_match;
    if (out)
        *out = 0;
    return outcome::stored;
}

const char* parse_conversion(const char* format, conversion& c)
{
    if (*format == '*') {
        c.store = false;
        format++;
    }
    while (isdigit(uint8_t(*format))) {
        // Digits past this bound are read but ignored, so a long width cannot overflow int.
        if (c.width < 100000000)
            c.width = c.width * 10 + (*format - '0');
        format++;
    }
    for (;; format++) {
        if (*format == 'h')
            c.size = size_letter::h;
        else if (*format == 'l')
            c.size = c.size == size_letter::l ? size_letter::ll : size_letter::l;
        else if (*format == 'L' || *format == 'q')
            c.size = size_letter::ll;
        else
            break;
    }
    c.kind = *format;
    // At the format's end kind is 0 and the pointer stays put, so scan's default case returns.
    return *format ? format + 1 : format;
}

// Returns the number of stored conversions, stopping at the first conversion that does not match;
// a literal that differs from the next input character ends the call with -1.
int scan(content_file* f, const char* format, arguments& args)
{
    reader r{f};
    int count = 0;
    while (*format) {
        // Any run of spaces in the format matches any amount of space in the input, including
        // none.
        if (isspace(uint8_t(*format))) {
            while (isspace(uint8_t(*format)))
                format++;
            r.skip_space();
            continue;
        }
        // "%%" matches one literal '%'.
        if (*format != '%' || format[1] == '%') {
            if (*format == '%')
                format++;
            // The format character is compared as unsigned so bytes above 127 can equal peek's
            // non-negative value.
            if (r.peek() != uint8_t(*format))
                return -1;
            r.take();
            format++;
            continue;
        }
        conversion c;
        format = parse_conversion(format + 1, c);
        outcome o;
        // Filled only by a '[' conversion, the only one that reads it.
        bool in_set[256];
        switch (c.kind) {
        case 'd': case 'i': case 'o': case 'x': case 'X':
            o = read_integer(r, c, args);
            break;
        case 'f':
            o = read_real(r, c, args);
            break;
        case 's':
            o = read_word(r, c, args);
            break;
        case 'c':
            o = read_chars(r, c, args);
            break;
        case '[':
            format = parse_set(format, in_set);
            o = read_set(r, c, in_set, args);
            break;
        // %n stores how many characters this call has taken, reads no input and, via continue,
        // does not add to the count.
        case 'n':
            if (c.store) {
                if (c.size == size_letter::h)
                    *va_arg(args.list, int16_t*) = int16_t(r.consumed);
                else
                    *va_arg(args.list, int32_t*) = r.consumed;
            }
            continue;
        default:
            return count; // not a conversion this reader knows
        }
        if (o == outcome::input_ended)
            return count > 0 ? count : end_of_input;
        if (o == outcome::no_match)
            return count;
        // Suppressed conversions read input but are not counted.
        if (c.store)
            count++;
    }
    return count;
}

} // namespace

int content_scanf(content_file* f, const char* format, ...)
{
    arguments args;
    va_start(args.list, format);
    int n = scan(f, format, args);
    va_end(args.list);
    return n;
}

int32_t content_read_int(content_file* f)
{
    int32_t value;
    // Any result other than one stored integer, including end of input, yields
    // content_read_int_none.
    return content_scanf(f, "%d", &value) == 1 ? value : content_read_int_none;
}
