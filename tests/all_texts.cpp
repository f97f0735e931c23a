/*
 * Builds the texts breadth first: the list is its own queue, and each entry below maxLength
 * appends its extensions.
 */
#include "tests/all_texts.h"

std::vector<std::string> allTexts(const std::string& alphabet, int maxLength) {
    std::vector<std::string> texts = {""};
    for (std::size_t from = 0; from < texts.size(); ++from) {
        if (texts[from].size() == static_cast<std::size_t>(maxLength)) continue;
        for (char c : alphabet) texts.push_back(texts[from] + c);
    }
    return texts;
}
