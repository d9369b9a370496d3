/*
 * Keeps two registries, one for pages and one for links, that map an enum value to the function
 * that opens it. The open calls look the function up and run it, or log the gap and report that
 * nothing was opened.
 */
#include "chart/menu/menu_pages.h"

#include "chart/log.h"

#include <map>

namespace {

// Created at the first call, so registering works even during another source file's static
// initialisation.
std::map<MenuPage, MenuPageOpener> &openers()
{
    static std::map<MenuPage, MenuPageOpener> registered;
    return registered;
}

std::map<MenuLink, MenuLinkOpener> &linkOpeners()
{
    static std::map<MenuLink, MenuLinkOpener> registered;
    return registered;
}

} // namespace

void setMenuPageOpener(MenuPage page, MenuPageOpener opener)
{
    if (opener)
        openers()[page] = std::move(opener);
    else
        openers().erase(page);
}

bool hasMenuPageOpener(MenuPage page)
{
    return openers().count(page) > 0;
}

QWidget *openMenuPage(MenuPage page)
{
    const auto found = openers().find(page);
    if (found == openers().end()) {
        qCInfo(lcChart) << "no screen to open for menu page" << int(page);
        return nullptr;
    }
    // A copy: the opener may register or drop openers while it runs.
    const MenuPageOpener open = found->second;
    return open();
}

void setMenuLinkOpener(MenuLink link, MenuLinkOpener opener)
{
    if (opener)
        linkOpeners()[link] = std::move(opener);
    else
        linkOpeners().erase(link);
}

bool openMenuLink(MenuLink link, QWidget *context)
{
    const auto found = linkOpeners().find(link);
    if (found == linkOpeners().end()) {
        qCInfo(lcChart) << "no way to open menu link" << int(link);
        return false;
    }
    // Copied as in openMenuPage: erasing the map's entry would otherwise destroy the function in
    // mid-call.
    const MenuLinkOpener open = found->second;
    open(context);
    return true;
}
