#pragma once

#include <clocale>
#include <string>

// Switches the C library's numbers to a locale whose decimal point is a comma, as a host or a
// script that adopts the user's locale does, and back at the end of the scope. Files must read
// and write the same under it. active() is false where no such locale is installed.
class DecimalCommaLocale
{
public:
    DecimalCommaLocale()
    {
        if (const char* current = std::setlocale (LC_NUMERIC, nullptr))
            saved = current;
        for (const char* name : { "de_DE.UTF-8", "de_DE.utf8", "de_DE", "fr_FR.UTF-8", "fr_FR.utf8", "nl_NL.UTF-8" })
            if (std::setlocale (LC_NUMERIC, name) != nullptr)
            {
                switched = true;
                if (*std::localeconv()->decimal_point == ',')
                    return;
            }
    }

    ~DecimalCommaLocale()
    {
        if (switched)
            std::setlocale (LC_NUMERIC, saved.c_str());
    }

    bool active() const { return switched && *std::localeconv()->decimal_point == ','; }

    DecimalCommaLocale (const DecimalCommaLocale&) = delete;
    DecimalCommaLocale& operator= (const DecimalCommaLocale&) = delete;

private:
    std::string saved = "C";
    bool switched = false;
};
