// Every port function declared in the public header is exported from the
// shared library under its exact C name.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <set>
#include <string>

TEST(PortExports, EveryDeclaredFunctionResolvesByName) {
    std::ifstream in(VCX_HEADER);
    ASSERT_TRUE(in) << VCX_HEADER;
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::regex decl(R"(VCX_API\s+[A-Za-z_]+\s+(V[Cc]x_\w+)\s*\()");
    std::set<std::string> names;
    for (std::sregex_iterator it(text.begin(), text.end(), decl), end; it != end; ++it) names.insert((*it)[1]);
    // 169 port functions and the five further fisheye functions.
    EXPECT_EQ(names.size(), 174u);

    void* lib = dlopen(VIDCORE_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(lib, nullptr) << dlerror();
    for (const std::string& name : names) EXPECT_NE(dlsym(lib, name.c_str()), nullptr) << name;
    for (const char* misspelt : {"Vcx_RigisterDrawFun", "Vcx_RealeseDDraw", "Vcx_SetSycGroup",
                                 "Vcx_SetSycStartTime", "Vcx_SetDisplayBufAddtionalLen", "VCx_ConvertToBmpFile"})
        EXPECT_NE(dlsym(lib, misspelt), nullptr) << misspelt;
    // Internals stay hidden.
    EXPECT_EQ(dlsym(lib, "_Z14MapEngineErrorj"), nullptr);
    dlclose(lib);
}
